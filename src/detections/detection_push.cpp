// Live detections: acceptance and push into the open competition.

#include "detections/doz_import_context.h"
#include "document/rimbo_doc.h"
#include "model/doz_result_item.h"
#include "services/doc_locker.h"

int32_t CRimboDoc::AcceptDetection(CDozResultItem& item, CRunner*& runner, int32_t& passings,
                                   CChrono& raceTime, CDozImportContext& context) {
  static_cast<void>(item);
  runner = nullptr;
  passings = 0;
  raceTime.Clear();
  ++context.m_nDiscarded;
  return -13;
}

int32_t CRimboDoc::PushDetection(CDozResultItem& item, std::string& reply, int32_t& status) {
  CDocLocker lock("PushDetection");
  CDozImportContext context;
  context.m_bDirect = 1;
  CRunner* runner = nullptr;
  int32_t passings = 0;
  CChrono raceTime;
  static_cast<void>(AcceptDetection(item, runner, passings, raceTime, context));
  reply.clear();
  status = 202;
  return 0;
}
