#include "document/rimbo_doc.h"

#include "platform/files.h"
#include "shell/globals.h"
#include "shell/logging.h"
#include "ui/services.h"

CRimboDoc* g_pCurrentDoc = nullptr;

CRimboDoc::CRimboDoc() : m_strNation(g_strDefaultNation) { g_pCurrentDoc = this; }

CRimboDoc::~CRimboDoc() {
  if (g_pCurrentDoc == this) g_pCurrentDoc = nullptr;
}

bool CRimboDoc::OnNewDocument() {
  m_strPathName.clear();
  m_strNation = g_strDefaultNation;
  m_bAfterMidnight = false;
  m_nMidnightLimitHour = 0;
  m_bModified = false;
  return true;
}

bool CRimboDoc::OnOpenDocument(const std::string& path) {
  if (!platform::ReadWholeFile(path)) {
    LogMessage(LOG_WINDOW | LOG_ERROR, "Cannot open the competition file %s",
               "Impossible d'ouvrir le fichier de compétition %s", path.c_str());
    ui::MessageBox(
        (g_bLangFR ? "Impossible d'ouvrir le fichier\n" : "Cannot open the file\n") + path,
        g_strAppTitle, ui::MB_OK | ui::MB_ICONERROR);
    return false;
  }
  // The competition records are read by the competition file reader.
  OnNewDocument();
  m_strPathName = path;
  return true;
}

void CRimboDoc::RecomputeRunnerRanks() {}
void CRimboDoc::OnCompetParam() {}
void CRimboDoc::OnSpiDownload() {}
void CRimboDoc::CheckFirstNames() {}
