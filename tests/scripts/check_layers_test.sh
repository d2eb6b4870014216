#!/usr/bin/env bash
# The layer check over a table of includes: each row plants one file with one include in a
# scratch tree that holds the checkout's cmake/layers.txt, runs scripts/check_layers.sh on it
# and expects it to pass, or to refuse the include with the rule it breaks.
set -uo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# file | include line | expected: "ok", or a piece of the refusal | why
cases=(
  'src/timer/x.cpp|#include "controls/command_table.h"|ok|a program builds its menus from command rows'
  'src/timer/x.cpp|#include "reports/template_format.h"|ok|a program reads report templates'
  'src/timer/x.cpp|#include "platform/files.h"|ok|the platform lies under every program'
  'src/timer/x.cpp|#include "timer/timer_frame.h"|ok|a program folder includes itself'
  'src/designer/x.cpp|#include "ui/dialog.h"|ok|the designer on the window facade'
  'src/hooks/x.cpp|#include "services/settings.h"|ok|the hook library on the services'
  'src/detections/x.cpp|#include "document/rimbo_doc.h"|ok|a rimbo32 folder includes one below it'
  'src/model/x.cpp|#include "controls/dlg_control.h"|ok|rimbo32 stands on the shared layers'
  'src/reports/x.cpp|#include "controls/command_table.h"|ok|reports stand above controls'
  'src/controls/x.cpp|#include "services/settings.h"|ok|controls stand right above services'
  'apps/vantorix_main.cpp|#include "timer/timer_app.h"|ok|main() includes its program'
  'apps/rimbo32_main.cpp|#include "app/rimbo_app.h"|ok|main() includes its program'
  'src/model/x.cpp|#include <sys/socket.h>|ok|a folder that is no folder of src/ is outside'
  'src/designer/x.cpp|#include "printer/printer_routines.h"|ok|the designer prints on the program'"'"'s printer'
  'src/printing/x.cpp|#include "printer/printer_routines.h"|ok|rimbo32'"'"'s lists print on the same printer'
  'src/designer/x.cpp|#include "printing/report_printer.h"|never rimbo32'"'"'s folder '"'"'printing'"'"'|the lists'"'"' printing stays rimbo32'"'"'s'
  'src/printer/x.cpp|#include "document/rimbo_doc.h"|layer '"'"'document'"'"' is above layer '"'"'printer'"'"'|the printer knows no competition'
  'src/controls/x.cpp|#include "printer/printer_routines.h"|layer '"'"'printer'"'"' is above layer '"'"'controls'"'"'|the printer stands right above the controls'
  'src/timer/x.cpp|#include "document/rimbo_doc.h"|never rimbo32'"'"'s folder '"'"'document'"'"'|a program folder never reaches into rimbo32'
  'src/timer/x.cpp|#include "model/runner.h"|never rimbo32'"'"'s folder '"'"'model'"'"'|the model is rimbo32'"'"'s, not shared'
  'src/designer/x.cpp|#  include <app/rimbo_app.h>|never rimbo32'"'"'s folder '"'"'app'"'"'|the angle form, spaces after the hash'
  'src/timer/x.cpp|#include "designer/template_view.h"|never include each other ('"'"'timer'"'"' includes '"'"'designer'"'"')|two programs never include each other'
  'src/hooks/x.cpp|#include <timer/timer_app.h>|never include each other ('"'"'hooks'"'"' includes '"'"'timer'"'"')|the hook library is a program of its own'
  'src/detections/x.cpp|#include "timer/timer_app.h"|folder '"'"'detections'"'"' never includes '"'"'timer'"'"'|rimbo32 never includes another program'
  'src/model/x.cpp|#include "designer/template_view.h"|folder '"'"'model'"'"' never includes '"'"'designer'"'"'|not even its lowest folder'
  'src/services/x.cpp|#include "timer/timer_app.h"|the shared layer '"'"'services'"'"' includes no folder of a program|a shared layer serves every program'
  'src/controls/x.cpp|#include "model/runner.h"|layer '"'"'model'"'"' is above layer '"'"'controls'"'"'|controls are shared: no rimbo32 folder'
  'src/controls/x.cpp|#include "reports/template_format.h"|layer '"'"'reports'"'"' is above layer '"'"'controls'"'"'|the order of the shared layers'
  'src/services/x.cpp|#include "controls/dlg_control.h"|layer '"'"'controls'"'"' is above layer '"'"'services'"'"'|controls right after services'
  'src/document/x.cpp|#include "app/rimbo_app.h"|layer '"'"'app'"'"' is above layer '"'"'document'"'"'|the order of rimbo32'"'"'s folders'
  'src/unlisted/x.cpp|#include "platform/files.h"|folder '"'"'unlisted'"'"' has no layer|a folder must be given a layer'
  'src/model/x.cpp|#include "unlisted/y.h"|folder '"'"'unlisted'"'"' has no layer|an include of a folder with no layer'
)

# The tree: every folder the layers name, and apps/.
tree="$scratch/tree"
mkdir -p "$tree/cmake" "$tree/apps"
cp "$top/cmake/layers.txt" "$tree/cmake/layers.txt"
folders=()
while IFS= read -r folder; do
  folder="${folder%%#*}"
  folder="${folder//[[:space:]]/}"
  [[ -z "$folder" || "$folder" == \[* ]] && continue
  folders+=("$tree/src/$folder")
done <"$top/cmake/layers.txt"
mkdir -p "${folders[@]}"

failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r file include expected why <<<"$row"
  rm -rf "$tree/src/unlisted"
  [[ "$file" == src/unlisted/* || "$include" == *unlisted/* ]] && mkdir -p "$tree/src/unlisted"
  printf '// %s\n%s\n' "$why" "$include" >"$tree/$file"
  output="$(bash "$top/scripts/check_layers.sh" "$tree" 2>&1)"
  status=$?
  rm -f "$tree/$file"
  if [ "$expected" = ok ]; then
    if [ "$status" -ne 0 ]; then
      echo "FAIL ($why): $file with $include was refused:"
      echo "$output"
      failures=$((failures + 1))
    fi
  elif [ "$status" -ne 1 ] || [[ "$output" != *"$file:2: includes"*"$expected"* &&
                                  "$output" != *"$file: $expected"* ]]; then
    echo "FAIL ($why): $file with $include: expected exit 1 and \"$expected\", got $status:"
    echo "$output"
    failures=$((failures + 1))
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "Layer check table: $failures row(s) failed."
  exit 1
fi
echo "Layer check table: ${#cases[@]} rows as expected."
