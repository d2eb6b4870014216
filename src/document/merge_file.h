#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Merging another competition file into the open one: its runners are inserted or update the
// runners of the same bib, with their races, clubs, markers and sponsors. The other file is read
// whole into contents of its own first; the open competition changes only once it has been read
// and every question of the merge has been answered.

/// What the merge's race and club dialogs answer.
struct MergeClubChoice {
  enum class Answer { Merge, Insert, InsertAll };
  Answer answer = Answer::Insert;
  /// With Merge: the index of the chosen club in the list shown.
  size_t index = 0;
};

/// The merge's own dialogs ("Information sur la fusion", "Fusion de Courses", "Fusion de
/// Clubs"). The dialog layer installs them; without them the information is asked in a message
/// box and the race and club dialogs answer "Insérer", what their Cancel does.
class IMergeDialogs {
 public:
  virtual ~IMergeDialogs() = default;
  /// The information shown before the file is chosen; false on Cancel.
  virtual bool ShowMergeInformation();
  /// "Fusion de Courses" for the race `name`, with the races it may be merged into: the index
  /// of the race chosen with "Fusionner", nothing for "Insérer".
  virtual std::optional<size_t> ChooseMergeRace(const std::vector<std::string>& races,
                                                const std::string& name);
  /// "Fusion de Clubs" for the club `name`, with the clubs it may be merged into.
  virtual MergeClubChoice ChooseMergeClub(const std::vector<std::string>& clubs,
                                          const std::string& name);
};

/// Installs the merge dialogs (not owned; null: the built-in answers above).
void SetMergeDialogs(IMergeDialogs* dialogs);

/// The seven counters of one merge, in the order of its summary.
struct MergeCounters {
  int32_t runnersAdded = 0;
  int32_t runnersRejected = 0;
  int32_t resultsAdded = 0;
  int32_t resultsChanged = 0;
  int32_t resultsUnchanged = 0;
  int32_t clubsAdded = 0;
  int32_t racesAdded = 0;
};

/// Moves every element of `source` to the head of `destination`, one at a time from the head
/// of `source`: a list moved into an empty list and back keeps its order.
template <typename List>
void MoveListReversed(List& destination, List& source) {
  List moved;
  moved.reserve(source.size() + destination.size());
  for (auto it = source.rbegin(); it != source.rend(); ++it) moved.push_back(std::move(*it));
  for (auto& element : destination) moved.push_back(std::move(element));
  source.clear();
  destination = std::move(moved);
}
