#pragma once
// Identifiers of the debugger dialog's controls and of its poll timer. The core names controls
// by these numbers when it asks the dialog to change them, so the core and the dialog agree on
// one list.
namespace quillon {

enum ControlId : int {
  kConnectButton = 1000,
  kInputsEdit = 1002,
  kOutputsEdit = 1003,
  kMarkersList = 1005,
  kExitButton = 1006,
  kTimersList = 1007,
  kTimersEdit = 1009,
  kMarkersLabel = 1012,
  kTimersLabel = 1013,
  kDateTitle = 1015,
  kInputsLabel = 1016,
  kOutputsLabel = 1017,
  kTimersCountLabel = 1018,
  kStartButton = 1020,
  kStopButton = 1021,
  kResetButton = 1022,
  kPollTimer = 1023,
  kRateList = 1024,
  kPortList = 1025,
  kPortLabel = 1026,
  kRateLabel = 1027,
  kOnceCheck = 1028,
  kEmulationCheck = 1029,
  kDateText = 1030,
  kStatusLine = 1031,
  kOctalCheck = 1032,
};

}  // namespace quillon
