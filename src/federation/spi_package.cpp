#include "federation/spi_package.h"

#include "document/rimbo_doc.h"
#include "model/course.h"

#include "services/logging.h"
#include "services/shell_file_types.h"

bool RegisterSpiFileType() {
  return RegisterMimeType("application/x-rimbo-spi", "Rimbo registration package", "*.SPI");
}

bool InitCompetitionFromSpiFile(CRimboDoc& doc, const std::string& path) {
  (void)doc;
  // The package reader comes with the online registration service.
  LogMessage(LOG_WINDOW | LOG_ERROR, "Cannot read the registration package %s",
             "Impossible de lire le paquet d'inscriptions %s", path.c_str());
  return false;
}

void ClearSpiData(CRimboDoc& doc) {
  for (std::string& text : doc.m_platformSettings) text.clear();
  // The races are no longer the service's: their names may be edited again.
  for (const auto& race : doc.GetRaceList()) race->m_bOnlineRegistration = 0;
  doc.SetModifiedFlag(true);
}
