// The keypad of the exhibition: which virtual-key codes the window takes and what each does.
// Keys with num lock on and off lead to the same action; keys listed with kNone are taken and
// do nothing, every other key is left alone.
//
//   std::optional<PadAction> action = ActionForKey(103);   // numpad 7 -> kSpeedUp
//   if (!action) pass_the_key_on();
#pragma once

#include <optional>

namespace k72::exhibition {

enum class PadAction {
  kNone,
  kSelectPrinter1,
  kSelectPrinter2,
  kReset,
  kClearQueue,
  kSpeedUp,
  kSpeedDown,
  kDensityUp,
  kDensityDown,
  kPaperBackward,
  kPaperForward,
  kTicket1,
  kTicket2,
  kTicket3,
  kFormFeed,
};

// The action of a key; nothing for a key the window does not take.
std::optional<PadAction> ActionForKey(int virtual_key);

// The pad buttons and their actions.
struct PadButton {
  int id;
  PadAction action;
};
inline constexpr PadButton kPadButtons[] = {
    {1017, PadAction::kNone},           {1014, PadAction::kSelectPrinter1},
    {1018, PadAction::kSelectPrinter2}, {1019, PadAction::kReset},
    {1021, PadAction::kSpeedUp},        {1020, PadAction::kClearQueue},
    {1022, PadAction::kDensityUp},      {1023, PadAction::kPaperBackward},
    {1025, PadAction::kSpeedDown},      {1024, PadAction::kNone},
    {1026, PadAction::kDensityDown},    {1027, PadAction::kPaperForward},
    {1029, PadAction::kTicket1},        {1028, PadAction::kTicket2},
    {1030, PadAction::kTicket3},        {1031, PadAction::kFormFeed},
    {1033, PadAction::kNone},           {1032, PadAction::kNone},
    {1034, PadAction::kNone},
};

}  // namespace k72::exhibition
