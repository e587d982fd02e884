// The names the LV2 plug-in is known by: its URI, its panel's, the properties of its state and
// of the messages between the panel and the plug-in, and its port numbers. These URIs are the
// plug-in's identity in hosts' sessions and presets: they never change.
#ifndef BRUMVEX_LV2_URIS_H
#define BRUMVEX_LV2_URIS_H

#include <cstdint>

#include "instrument/program_record.h"

#define BRUMVEX_LV2_URI "https://brumvex.example/plugins/brumvex"
#define BRUMVEX_LV2_PREFIX BRUMVEX_LV2_URI "#"

namespace brumvex {

constexpr char kLv2PluginUri[] = BRUMVEX_LV2_URI;
constexpr char kLv2UiUri[] = BRUMVEX_LV2_PREFIX "ui";
// The factory programs as presets: kLv2PresetPrefix followed by the program number, 001..128.
constexpr char kLv2PresetPrefix[] = BRUMVEX_LV2_URI "/factory/";

// State: the whole program table with the current program, as the instrument's bank chunk.
constexpr char kLv2BankKey[] = BRUMVEX_LV2_PREFIX "bank";
// A preset's state: one program, as the instrument's program chunk, stored into the current
// program.
constexpr char kLv2ProgramKey[] = BRUMVEX_LV2_PREFIX "program";

// Messages on the control and notify ports (patch:Set, patch:Get): the current program's number
// (an atom:Int), its name (an atom:String), and its normalised values (an atom:Vector of
// kNumParams atom:Float, in parameter order).
constexpr char kLv2ProgramNumber[] = BRUMVEX_LV2_PREFIX "programNumber";
constexpr char kLv2ProgramName[] = BRUMVEX_LV2_PREFIX "programName";
constexpr char kLv2ProgramValues[] = BRUMVEX_LV2_PREFIX "programValues";

// Ports: the parameters first (port i is parameter i), then the rest.
constexpr uint32_t kLv2ControlIn = kNumParams;
constexpr uint32_t kLv2NotifyOut = kNumParams + 1;
constexpr uint32_t kLv2AudioLeft = kNumParams + 2;
constexpr uint32_t kLv2AudioRight = kNumParams + 3;
constexpr uint32_t kLv2PortCount = kNumParams + 4;

} // namespace brumvex

#endif
