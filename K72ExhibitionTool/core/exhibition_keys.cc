/*
 * Maps virtual-key codes to pad actions through one fixed table searched in order. Most actions
 * have two codes, one for the numpad key with num lock on and one with it off. Codes mapped to
 * kNone are claimed by the window but do nothing. Codes not in the table give no action, so the
 * caller passes those keys on.
 */
#include "exhibition_keys.h"

namespace k72::exhibition {
namespace {

struct KeyAction {
  int key;
  PadAction action;
};

constexpr KeyAction kKeys[] = {
    {111, PadAction::kSelectPrinter1},
    {106, PadAction::kSelectPrinter2},
    {8, PadAction::kReset},
    {104, PadAction::kClearQueue},
    {38, PadAction::kClearQueue},
    {103, PadAction::kSpeedUp},
    {36, PadAction::kSpeedUp},
    {105, PadAction::kDensityUp},
    {33, PadAction::kDensityUp},
    {109, PadAction::kPaperBackward},
    {100, PadAction::kSpeedDown},
    {37, PadAction::kSpeedDown},
    {102, PadAction::kDensityDown},
    {39, PadAction::kDensityDown},
    {107, PadAction::kPaperForward},
    {17, PadAction::kPaperForward},
    {97, PadAction::kTicket1},
    {35, PadAction::kTicket1},
    {98, PadAction::kTicket2},
    {40, PadAction::kTicket2},
    {99, PadAction::kTicket3},
    {34, PadAction::kTicket3},
    {13, PadAction::kFormFeed},
    {144, PadAction::kNone},
    {96, PadAction::kNone},
    {101, PadAction::kNone},
    {110, PadAction::kNone},
    {46, PadAction::kNone},
};

}  // namespace

// Linear search through the table. Each code appears once, so the first match is the only one.
std::optional<PadAction> ActionForKey(int virtual_key) {
  for (const KeyAction &entry : kKeys)
    if (entry.key == virtual_key) return entry.action;
  return std::nullopt;
}

}  // namespace k72::exhibition
