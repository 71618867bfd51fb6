/*
 * Maps the emulation flag and port index to a load target.
 */
#include "LoadTarget.h"

#include "ControllerDefaults.h"

namespace quillon {

LoadTarget ChooseTarget(bool emulation, int portIndex) {
  if (emulation) return LoadTarget{0, 0, L"в эмулятор."};
  // Index 2 gives port 3; -1 gives port 0.
  return LoadTarget{portIndex < 0 ? 0 : portIndex + 1, kDefaultBaudRate, L"в контроллер."};
}

}  // namespace quillon
