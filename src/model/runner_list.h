#pragma once

#include <memory>
#include <vector>

class CCourse;
class CRunner;
class CTeam;

/// The document's ordered lists: they own their objects; sorts reorder them in place.
using CRunnerList = std::vector<std::unique_ptr<CRunner>>;
using CCourseList = std::vector<std::unique_ptr<CCourse>>;
using CTeamList = std::vector<std::unique_ptr<CTeam>>;
