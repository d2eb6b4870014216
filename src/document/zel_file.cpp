#include "document/zel_file.h"

#include <cstdint>

#include "document/rimbo_doc.h"
#include "platform/archive.h"

// Until the whole format is read and written, the file holds its version word and the
// competition's name only.

bool ReadCompetitionFile(CRimboDoc& doc, platform::Archive& ar) {
  uint16_t version = 0;
  ar >> version;
  if (version > CRimboDoc::kFileVersion) return false;
  doc.m_wFileVersion = version;
  ar >> doc.m_strCompetitionName;
  return true;
}

bool WriteCompetitionFile(CRimboDoc& doc, platform::Archive& ar) {
  ar << CRimboDoc::kFileVersion << doc.m_strCompetitionName;
  doc.m_wFileVersion = CRimboDoc::kFileVersion;
  return true;
}
