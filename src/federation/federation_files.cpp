/*
 * Reads the federation's text files line by line through a block buffer, decodes their lines where
 * needed, and unpacks archives. An extracted file lives in a temporary folder owned by its
 * `CFederationArchive`, so that object must outlive the reading.
 */
#include "federation/federation_files.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "services/archive_7z.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/temp_files.h"
#include "services/text_utils.h"

namespace {

constexpr size_t kReadBufferBytes = 64 * 1024;

}  // namespace

FederationFolders GetFederationFolders() { return {GetCommonDataFolder(), GetProgramFolder()}; }

CFederationTextFile::CFederationTextFile(const std::string& path) : m_source(path) {
  m_open = m_source.IsOpen() && m_source.IsRegular();
  if (m_open) m_buffer.resize(kReadBufferBytes);
}

bool CFederationTextFile::Fill() {
  // Refills only when the block is used up, so unread bytes are not lost.
  if (m_pos < m_end) return true;
  m_pos = 0;
  m_end = m_source.Read(m_buffer.data(), m_buffer.size());
  return m_end > 0;
}

bool CFederationTextFile::ReadLine(std::string& line, size_t maxChars) {
  line.clear();
  if (!m_open || maxChars == 0) return false;
  while (line.size() < maxChars && Fill()) {
    const size_t room = std::min(maxChars - line.size(), m_end - m_pos);
    const char* start = m_buffer.data() + m_pos;
    const void* feed = std::memchr(start, '\n', room);
    // The line feed is taken too. A longer line comes in pieces: with `maxChars` 4, "ABCDEF\n"
    // gives "ABCD", then "EF\n".
    const size_t take = feed ? static_cast<size_t>(static_cast<const char*>(feed) - start) + 1 : room;
    line.append(start, take);
    m_pos += take;
    if (feed) break;
  }
  if (line.size() >= 2 && line.back() == '\n' && line[line.size() - 2] == '\r') {
    line.erase(line.size() - 2, 1);
  }
  // A blank line still holds its "\n", so it does not look like the end of the file.
  return !line.empty();
}

void CFederationLineDecoder::Decode(std::string& line) {
  if (line.size() < 2) return;
  if (!m_decided) {
    // The first line of two characters or more decides for the whole file, so use one decoder per
    // file, from its first line.
    m_decided = true;
    m_encoded = IsUpperAlnumLine(line);
  }
  if (m_encoded) UnscrambleLine(line);
}

CFederationArchive::~CFederationArchive() { Remove(); }

bool CFederationArchive::Extract(const std::string& archivePath, std::string& errorText) {
  Remove();
  const std::string base = GetTempBaseFolder();
  if (base == kNoTempFolder) {
    errorText = g_bLangFR ? "Aucun dossier temporaire utilisable" : "No usable temporary folder";
    return false;
  }
  std::string file;
  if (Extract7zSingleFile(archivePath, base, file, errorText) != 0) return false;
  // The extraction made a folder of its own in the base folder and put the file in it: that
  // folder, and only that one, goes once the file is read.
  const std::filesystem::path folder = platform::ToFsPath(file).parent_path();
  // A file found elsewhere is deleted alone: `Remove` erases `m_folder` with all its contents, so
  // it must never be a folder the extraction did not make.
  if (folder.parent_path() != platform::ToFsPath(base)) {
    std::error_code ec;
    std::filesystem::remove(platform::ToFsPath(file), ec);
    errorText = "Zip archive does not contain exactly one file. 0 files found";
    return false;
  }
  m_folder = platform::FromFsPath(folder);
  m_file = file;
  return true;
}

void CFederationArchive::Remove() {
  if (!m_folder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(platform::ToFsPath(m_folder), ec);
  }
  m_folder.clear();
  m_file.clear();
}
