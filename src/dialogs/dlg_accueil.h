#pragma once

#include "ui/dialog.h"

/// The splash window shown while the program starts.
class CDlgAccueil : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 130;
  CDlgAccueil();

 protected:
  bool OnInitDialog() override;
};
