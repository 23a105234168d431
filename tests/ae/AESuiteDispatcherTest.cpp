// The suite broker: every served (suite, version) with its slot count and
// the function in each slot, refusals, shared tables, and the few suites
// answered without a project.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "AE_EffectSuites.h"
#include "AE_GeneralPlug.h"
#include "DrawbotSuites.h"
#include "ae/host/AEGPFootageSuite.h"
#include "ae/host/AEGPIterateSuite.h"
#include "ae/host/AEGPLightMaskSuites.h"
#include "ae/host/AEGPMessageBox.h"
#include "ae/host/AEGPPersistentData.h"
#include "ae/host/AEGPCompSuite.h"
#include "ae/host/AEGPEffectSuite.h"
#include "ae/host/AEGPKeyframeSuite.h"
#include "ae/host/AEGPSuites.h"
#include "ae/host/AEGPUtilitySuites.h"
#include "ae/host/AESuiteDispatcher.h"
#include "ae/host/AnsiFunctions.h"
#include "ae/host/DrawbotLayoutQueries.h"
#include "ae/host/DrawbotSuite.h"
#include "ae/host/PFSuites.h"
#include "ae/host/SuiteFillers.h"
#include "ae/memory/HandleCallbacks.h"
#include "ae/worlds/EffectWorlds.h"
#include "ae/worlds/PixelUtilities.h"

namespace {

namespace ae = kavo::pendrel;
using AnySlot = void (*)();

// Casts any function pointer to one common type so that tables of different signatures can be
// compared slot by slot. The result is only compared, never called.
template <typename F>
AnySlot Fn(F* f) {
  return reinterpret_cast<AnySlot>(f);
}

// Reads the 1-based slot from a suite table viewed as an array of function pointers: slot 1 is at
// offset 0, and slot 3 is two pointers further. memcpy reads the bytes without going through a
// mistyped pointer. The caller keeps the slot within the table's count.
AnySlot SlotOf(const void* table, int slot) {
  AnySlot f;
  std::memcpy(&f, static_cast<const char*>(table) + (slot - 1) * sizeof(AnySlot), sizeof f);
  return f;
}

// One version as the published list gives it: its slot count, the function
// of the slots not named, and the named slots.
struct ExpectedVersion {
  // The version number exactly as passed to AcquireSuite.
  int32_t version;
  // The number of function pointers in the table. The test checks every one of them.
  int slots;
  // The filler that every slot not listed in named must hold.
  AnySlot others;
  // Each entry pairs a list of slots with the function all of them hold. A list such as {20, 29}
  // means the same function sits in both slots.
  std::vector<std::pair<std::vector<int>, AnySlot>> named;
};
// A suite's name with its versions, in the order ServedSuites lists them.
struct ExpectedSuite {
  std::string name;
  std::vector<ExpectedVersion> versions;
};

// The Layer suite's functions at their published slots, version by version.
// The Comp suite, version by version: served functions, then the slots that
// null an output (with the filler that does), as the published layouts give
// them.
std::vector<ExpectedVersion> CompVersions(AnySlot notImpl) {
  // These are the fillers that null an output. Each table below fixes which filler a given slot
  // uses.
  const AnySlot n2 = Fn(&ae::NullOutputNotImplemented2), n3 = Fn(&ae::NullOutputNotImplemented3),
                n4 = Fn(&ae::NullOutputNotImplemented4), n6 = Fn(&ae::NullOutputNotImplemented6),
                n8 = Fn(&ae::NullOutputNotImplemented8), noOp = Fn(&ae::NullOutputNoOp);
  // The Comp functions that are actually served. Narrow and UTF-16 creators differ by version.
  const AnySlot fromItem = Fn(&ae::AEGP_GetCompFromItem), same = Fn(&ae::ReturnSameHandle),
                down = Fn(&ae::AEGP_GetCompDownsampleFactor), bg = Fn(&ae::AEGP_GetCompBGColor),
                flags = Fn(&ae::AEGP_GetCompFlags), rate = Fn(&ae::AEGP_GetCompFramerate),
                shutter = Fn(&ae::AEGP_GetCompShutterAnglePhase), start = Fn(&ae::AEGP_GetCompWorkAreaStart),
                dur = Fn(&ae::AEGP_GetCompWorkAreaDuration), solid16 = Fn(&ae::AEGP_CreateSolidInCompUTF16),
                solid8 = Fn(&ae::AEGP_CreateSolidInCompNarrow), cam16 = Fn(&ae::AEGP_CreateCameraInCompUTF16),
                cam8 = Fn(&ae::AEGP_CreateCameraInCompNarrow), null16 = Fn(&ae::AEGP_CreateNullInComp),
                drop = Fn(&ae::AEGP_GetCompDisplayDropFrame);
  using Named = std::vector<std::pair<std::vector<int>, AnySlot>>;
  // This layout is used by both versions 25 and 21. The highest named slot is 42, so it fits 21's
  // 43 slots as well as 25's 44.
  const Named v25 = {{{1}, fromItem}, {{2}, same},     {{3}, down},  {{5}, bg},       {{7}, flags},
                     {{12}, rate},    {{14}, shutter}, {{20, 29}, start}, {{21}, dur},   {{23}, solid16},
                     {{24}, cam16},   {{32}, null16},  {{42}, drop},  {{25}, n4},      {{26}, n8},
                     {{27}, noOp},    {{34}, n3},      {{35}, n4},    {{40}, n2},      {{41}, n3}};
  // Same functions as v25, but the frame rate and shutter slots are four lower (12 to 8) and the
  // slots from the work-area start onward are six lower (20 to 14, 42 to 36).
  const Named v19 = {{{1}, fromItem}, {{2}, same},     {{3}, down},  {{5}, bg},       {{7}, flags},
                     {{8}, rate},     {{10}, shutter}, {{14, 23}, start}, {{15}, dur},   {{17}, solid16},
                     {{18}, cam16},   {{26}, null16},  {{36}, drop},  {{19}, n4},      {{20}, n8},
                     {{21}, noOp},    {{28}, n3},      {{29}, n4},    {{34}, n2},      {{35}, n3}};
  // Same as v19, except slots 28 and 29 hold n2 and n3 instead of n3 and n4.
  const Named v18 = {{{1}, fromItem}, {{2}, same},     {{3}, down},  {{5}, bg},       {{7}, flags},
                     {{8}, rate},     {{10}, shutter}, {{14, 23}, start}, {{15}, dur},   {{17}, solid16},
                     {{18}, cam16},   {{26}, null16},  {{36}, drop},  {{19}, n4},      {{20}, n8},
                     {{21}, noOp},    {{28}, n2},      {{29}, n3},    {{34}, n2},      {{35}, n3}};
  // Same as v18 without the drop-frame getter. Slots 28, 33 and 34 hold n2, n2 and n3.
  const Named v15 = {{{1}, fromItem}, {{2}, same},     {{3}, down},  {{5}, bg},       {{7}, flags},
                     {{8}, rate},     {{10}, shutter}, {{14, 23}, start}, {{15}, dur},   {{17}, solid16},
                     {{18}, cam16},   {{26}, null16},  {{19}, n4},   {{20}, n8},      {{21}, noOp},
                     {{28}, n2},      {{33}, n2},      {{34}, n3}};
  // The solid and camera creators are the narrow-string ones, there is no null-layer creator, and
  // slot 26 holds n4.
  const Named v14 = {{{1}, fromItem}, {{2}, same},     {{3}, down},  {{5}, bg},       {{7}, flags},
                     {{8}, rate},     {{10}, shutter}, {{14, 23}, start}, {{15}, dur},   {{17}, solid8},
                     {{18}, cam8},    {{19}, n4},      {{20}, n8},   {{21}, noOp},    {{26}, n4},
                     {{28}, n2},      {{33}, n2},      {{34}, n3}};
  // The work-area slots sit two lower than in v14 (14 to 12).
  const Named v11 = {{{1}, fromItem}, {{2}, same},     {{3}, down},  {{5}, bg},       {{7}, flags},
                     {{8}, rate},     {{10}, shutter}, {{12, 21}, start}, {{13}, dur},   {{15}, solid8},
                     {{16}, cam8},    {{17}, n4},      {{18}, n8},   {{19}, noOp},    {{24}, n4},  {{26}, n2}};
  // The flags getter moves from 7 to 6, and each later served slot sits one lower than in v11.
  const Named v9 = {{{1}, fromItem}, {{2}, same},    {{3}, down},  {{5}, bg},      {{6}, flags},
                    {{7}, rate},     {{9}, shutter}, {{11, 20}, start}, {{12}, dur},  {{14}, solid8},
                    {{15}, cam8},    {{16}, n4},     {{17}, n8},   {{18}, noOp},   {{23}, n4},  {{25}, n2}};
  // Same as v9, except slot 18 holds n3 instead of the no-op.
  const Named v7 = {{{1}, fromItem}, {{2}, same},    {{3}, down},  {{5}, bg},      {{6}, flags},
                    {{7}, rate},     {{9}, shutter}, {{11, 20}, start}, {{12}, dur},  {{14}, solid8},
                    {{15}, cam8},    {{16}, n4},     {{17}, n8},   {{18}, n3},     {{23}, n4},  {{25}, n2}};
  // Only one work-area start slot (10). Slot 21 holds a function specific to this version.
  const Named v6 = {{{1}, fromItem}, {{2}, same}, {{3}, down},  {{5}, bg},     {{6}, flags}, {{7}, rate},
                    {{8}, shutter},  {{10}, start}, {{11}, dur}, {{13}, solid8}, {{14}, cam8}, {{15}, n4},
                    {{16}, n8},      {{17}, n3},   {{21}, Fn(&ae::AEGPCompSuite6Slot21)}};
  // The background colour is at 4 and everything after it is one lower than in v6. Slot 12 holds
  // n6.
  const Named v4 = {{{1}, fromItem}, {{2}, same}, {{3}, down}, {{4}, bg},  {{5}, flags}, {{6}, rate},
                    {{7}, shutter},  {{9}, start}, {{10}, dur}, {{12}, n6}, {{13}, n8},   {{14}, n3}};
  // Versions are listed newest first, matching the served order. 25 and 21 share v25 but differ in
  // slot count.
  return {{25, 44, notImpl, v25}, {21, 43, notImpl, v25}, {19, 37, notImpl, v19}, {18, 37, notImpl, v18},
          {15, 34, notImpl, v15}, {14, 34, notImpl, v14}, {11, 30, notImpl, v11}, {9, 28, notImpl, v9},
          {7, 25, notImpl, v7},   {6, 21, notImpl, v6},   {4, 17, notImpl, v4}};
}

// Versions 13 and 14 share one layout. Version 11 adds the folder no-op at 20 and is shared with
// 10. Versions 5 and 4 share one layout.
std::vector<ExpectedVersion> ItemVersions(AnySlot notImpl) {
  const AnySlot first = Fn(&ae::AEGP_GetFirstProjItem), next = Fn(&ae::AEGP_GetNextProjItem),
                type = Fn(&ae::AEGP_GetItemType), id = Fn(&ae::AEGP_GetItemID), dur = Fn(&ae::AEGP_GetItemDuration),
                dims = Fn(&ae::AEGP_GetItemDimensions), par = Fn(&ae::AEGP_GetItemPixelAspectRatio),
                folder = Fn(&ae::NullOutputNoOp), cti = Fn(&ae::AEGP_SetItemCurrentTime);
  using Named = std::vector<std::pair<std::vector<int>, AnySlot>>;
  // Only the layouts for version 13 and up serve the first and next project item functions.
  const Named v13 = {{{1}, first}, {{2}, next}, {{6}, type}, {{10}, id}, {{15}, dur}, {{17}, dims}, {{18}, par},
                     {{21}, cti}};
  // v11 is a copy of v13 plus one slot, so v13 stays unchanged for 14 and 13.
  Named v11 = v13;
  v11.push_back({{20}, folder});
  // Versions 7 and below have no first or next item slots, and their type getter is at slot 5.
  const Named v7 = {{{5}, type}, {{8}, id}, {{13}, dur}, {{15}, dims}, {{16}, par}, {{18}, folder}, {{19}, cti}};
  const Named v6 = {{{5}, type}, {{8}, id}, {{12}, dur}, {{14}, dims}, {{15}, par}, {{17}, folder}, {{18}, cti}};
  const Named v5 = {{{5}, type}, {{8}, id}, {{12}, dur}, {{14}, dims}, {{15}, par}, {{20}, folder}, {{21}, cti}};
  const Named v3 = {{{5}, type}, {{8}, id}, {{12}, dur}, {{14}, dims}, {{15}, par}, {{18}, folder}, {{19}, cti}};
  // Slot counts do not grow with the version: 13 and 11 have 27 slots, and 14 has 26.
  return {{14, 26, notImpl, v13}, {13, 27, notImpl, v13}, {11, 27, notImpl, v11}, {10, 26, notImpl, v11},
          {7, 22, notImpl, v7},   {6, 21, notImpl, v6},   {5, 21, notImpl, v5},   {4, 22, notImpl, v5},
          {3, 20, notImpl, v3}};
}

// The Effect suite: the generic call only from version 3.
std::vector<ExpectedVersion> EffectVersions(AnySlot notImpl, AnySlot noop) {
  // Slot 9 is the no-op filler. The rest are served functions common to all four versions.
  std::vector<std::pair<std::vector<int>, AnySlot>> named = {
      {{1}, Fn(&ae::AEGP_GetLayerNumEffects)},   {{2}, Fn(&ae::AEGP_GetLayerEffectByIndex)},
      {{3}, Fn(&ae::AEGP_GetInstalledKeyFromLayerEffect)}, {{5}, Fn(&ae::AEGP_GetEffectFlags)},
      {{9}, noop},                                {{15}, Fn(&ae::AEGP_GetEffectMatchName)}};
  // A copy with the generic effect call added at slot 8. Only versions 4 and 3 use it.
  auto withCall = named;
  withCall.push_back({{8}, Fn(&ae::AEGP_EffectCallGeneric)});
  return {{4, 22, notImpl, withCall}, {3, 17, notImpl, withCall}, {2, 17, notImpl, named}, {1, 16, notImpl, named}};
}

// Each layout is built by copying a smaller one and adding slots. The newest versions name no slot
// 8, so the narrow name getter appears only in 10 and 11.
std::vector<ExpectedVersion> LayerVersions(AnySlot notImpl) {
  using Named = std::vector<std::pair<std::vector<int>, AnySlot>>;
  const Named newer = {{{1}, Fn(&ae::AEGP_GetCompNumLayers)},
                       {{2}, Fn(&ae::AEGP_GetCompLayerByIndex)},
                       {{3}, Fn(&ae::AEGP_GetActiveLayer)},
                       {{5}, Fn(&ae::ReturnSameHandle)},
                       {{7}, Fn(&ae::AEGP_GetLayerParentComp)},
                       {{11}, Fn(&ae::AEGP_GetLayerFlags)},
                       {{12}, Fn(&ae::AEGP_SetLayerFlag)},
                       {{13}, Fn(&ae::AEGP_IsLayerVideoReallyOn)},
                       {{16}, Fn(&ae::AEGP_GetLayerInPoint)},
                       {{17}, Fn(&ae::AEGP_GetLayerDuration)},
                       {{18}, Fn(&ae::AEGP_SetLayerInPointAndDuration)},
                       {{19}, Fn(&ae::AEGP_GetLayerOffset)},
                       {{20}, Fn(&ae::AEGP_SetLayerOffset)},
                       {{26}, Fn(&ae::AEGP_AddLayer)},
                       {{27}, Fn(&ae::AEGP_ReorderLayer)},
                       {{29}, Fn(&ae::AEGP_GetLayerObjectType)},
                       {{30}, Fn(&ae::AEGP_IsLayer3D)},
                       {{31}, Fn(&ae::AEGP_IsLayer2D)},
                       {{35}, Fn(&ae::AEGP_ConvertCompToLayerTime)},
                       {{36}, Fn(&ae::AEGP_ConvertLayerToCompTime)},
                       {{38}, Fn(&ae::AEGP_GetLayerID)},
                       {{39}, Fn(&ae::AEGP_GetLayerToWorldXform)},
                       {{42}, Fn(&ae::AEGP_GetLayerParent)},
                       {{43}, Fn(&ae::AEGP_SetLayerParent)},
                       {{44}, Fn(&ae::AEGP_DeleteLayer)}};
  // Versions 12 to 14 add the UTF-16 name setter at 41 and the lookup by layer ID at 46.
  Named utf16 = newer;
  utf16.push_back({{41}, Fn(&ae::AEGP_SetLayerNameUTF16)});
  Named fromID = utf16;
  fromID.push_back({{46}, Fn(&ae::AEGP_GetLayerFromLayerID)});
  // Version 10 takes the narrow name getter and setter instead. Version 11 also adds the ID lookup
  // at 46.
  Named ten = newer;
  ten.push_back({{8}, Fn(&ae::AEGP_GetLayerName)});
  ten.push_back({{41}, Fn(&ae::AEGP_SetLayerNameNarrow)});
  Named eleven = ten;
  eleven.push_back({{46}, Fn(&ae::AEGP_GetLayerFromLayerID)});
  // In version 7 most functions sit one slot lower than in the newer layouts, starting at the
  // parent comp (7 to 6).
  const Named seven = {{{1}, Fn(&ae::AEGP_GetCompNumLayers)},
                       {{2}, Fn(&ae::AEGP_GetCompLayerByIndex)},
                       {{3}, Fn(&ae::AEGP_GetActiveLayer)},
                       {{5}, Fn(&ae::ReturnSameHandle)},
                       {{6}, Fn(&ae::AEGP_GetLayerParentComp)},
                       {{7}, Fn(&ae::AEGP_GetLayerName)},
                       {{10}, Fn(&ae::AEGP_GetLayerFlags)},
                       {{11}, Fn(&ae::AEGP_SetLayerFlag)},
                       {{12}, Fn(&ae::AEGP_IsLayerVideoReallyOn)},
                       {{15}, Fn(&ae::AEGP_GetLayerInPoint)},
                       {{16}, Fn(&ae::AEGP_GetLayerDuration)},
                       {{17}, Fn(&ae::AEGP_SetLayerInPointAndDuration)},
                       {{18}, Fn(&ae::AEGP_GetLayerOffset)},
                       {{19}, Fn(&ae::AEGP_SetLayerOffset)},
                       {{25}, Fn(&ae::AEGP_AddLayer)},
                       {{26}, Fn(&ae::AEGP_ReorderLayer)},
                       {{28}, Fn(&ae::AEGP_GetLayerObjectType)},
                       {{29}, Fn(&ae::AEGP_IsLayer3D)},
                       {{30}, Fn(&ae::AEGP_IsLayer2D)},
                       {{34}, Fn(&ae::AEGP_ConvertCompToLayerTime)},
                       {{35}, Fn(&ae::AEGP_ConvertLayerToCompTime)},
                       {{37}, Fn(&ae::AEGP_GetLayerID)},
                       {{38}, Fn(&ae::AEGP_GetLayerToWorldXform)},
                       {{40}, Fn(&ae::AEGP_SetLayerNameNarrow)},
                       {{41}, Fn(&ae::AEGP_GetLayerParent)},
                       {{42}, Fn(&ae::AEGP_SetLayerParent)}};
  // Version 8 is version 7 plus the delete call at 43.
  Named eight = seven;
  eight.push_back({{43}, Fn(&ae::AEGP_DeleteLayer)});
  // Version 5 lacks the layer-to-comp time conversion and the parent calls, and its later slots
  // differ from version 7's.
  const Named five = {{{1}, Fn(&ae::AEGP_GetCompNumLayers)},
                      {{2}, Fn(&ae::AEGP_GetCompLayerByIndex)},
                      {{3}, Fn(&ae::AEGP_GetActiveLayer)},
                      {{5}, Fn(&ae::ReturnSameHandle)},
                      {{6}, Fn(&ae::AEGP_GetLayerParentComp)},
                      {{7}, Fn(&ae::AEGP_GetLayerName)},
                      {{10}, Fn(&ae::AEGP_GetLayerFlags)},
                      {{11}, Fn(&ae::AEGP_SetLayerFlag)},
                      {{12}, Fn(&ae::AEGP_IsLayerVideoReallyOn)},
                      {{15}, Fn(&ae::AEGP_GetLayerInPoint)},
                      {{16}, Fn(&ae::AEGP_GetLayerDuration)},
                      {{17}, Fn(&ae::AEGP_SetLayerInPointAndDuration)},
                      {{18}, Fn(&ae::AEGP_GetLayerOffset)},
                      {{19}, Fn(&ae::AEGP_SetLayerOffset)},
                      {{25}, Fn(&ae::AEGP_AddLayer)},
                      {{26}, Fn(&ae::AEGP_ReorderLayer)},
                      {{28}, Fn(&ae::AEGP_GetLayerObjectType)},
                      {{29}, Fn(&ae::AEGP_IsLayer3D)},
                      {{30}, Fn(&ae::AEGP_IsLayer2D)},
                      {{34}, Fn(&ae::AEGP_ConvertCompToLayerTime)},
                      {{36}, Fn(&ae::AEGP_GetLayerID)},
                      {{37}, Fn(&ae::AEGP_GetLayerToWorldXform)},
                      {{39}, Fn(&ae::AEGP_SetLayerNameNarrow)}};
  return {{14, 50, notImpl, fromID}, {13, 48, notImpl, fromID}, {12, 46, notImpl, fromID},
          {11, 46, notImpl, eleven}, {10, 45, notImpl, ten},     {8, 43, notImpl, eight},
          {7, 42, notImpl, seven},   {5, 39, notImpl, five}};
}

// The Stream suite: the older value forms in versions 4 and 7.
std::vector<ExpectedVersion> StreamVersions(AnySlot notImpl, AnySlot noop) {
  using Named = std::vector<std::pair<std::vector<int>, AnySlot>>;
  // The Old get and set forms are expected only in versions 7 and 4. Versions 8 to 10 serve the
  // newer forms in the same slots.
  const AnySlot getOld = Fn(&ae::AEGP_GetNewStreamValueOld), setOld = Fn(&ae::AEGP_SetStreamValueOld),
                getNew = Fn(&ae::AEGP_GetNewStreamValue), setNew = Fn(&ae::AEGP_SetStreamValue),
                name = Fn(&ae::AEGP_GetStreamName);
  // The slots shared by versions 7 to 10. Each version adds its value getter and setter and
  // optional no-ops through `with`.
  const Named common = {{{4}, Fn(&ae::AEGP_GetNewLayerStream)},
                        {{6}, Fn(&ae::AEGP_GetNewEffectStreamByIndex)},
                        {{7}, Fn(&ae::AEGP_GetNewMaskStream)},
                        {{8}, Fn(&ae::AEGP_DisposeStream)},
                        {{12}, Fn(&ae::AEGP_IsStreamTimevarying)},
                        {{15}, Fn(&ae::AEGP_DisposeStreamValue)},
                        {{17}, Fn(&ae::AEGP_GetLayerStreamValue)},
                        {{19}, noop}};
  // `named` is taken by value, so each call extends its own copy and common itself is never
  // changed.
  auto with = [&](Named named, std::initializer_list<std::pair<std::vector<int>, AnySlot>> more) {
    for (const auto& m : more) named.push_back(m);
    return named;
  };
  // Most of version 4's functions sit one slot lower than in common. Slots 18 and 20 both hold the
  // no-op.
  const Named four = {{{3}, Fn(&ae::AEGP_GetNewLayerStream)},
                      {{5}, Fn(&ae::AEGP_GetNewEffectStreamByIndex)},
                      {{6}, Fn(&ae::AEGP_GetNewMaskStream)},
                      {{7}, Fn(&ae::AEGP_DisposeStream)},
                      {{8}, name},
                      {{11}, Fn(&ae::AEGP_IsStreamTimevarying)},
                      {{13}, getOld},
                      {{14}, Fn(&ae::AEGP_DisposeStreamValue)},
                      {{15}, setOld},
                      {{16}, Fn(&ae::AEGP_GetLayerStreamValue)},
                      {{18, 20}, noop}};
  // Version 10 has no no-op at slot 21, which 9, 8 and 7 do. 8 and 7 also serve the stream name at
  // slot 9.
  return {{10, 22, notImpl, with(common, {{{14}, getNew}, {{16}, setNew}})},
          {9, 22, notImpl, with(common, {{{14}, getNew}, {{16}, setNew}, {{21}, noop}})},
          {8, 22, notImpl, with(common, {{{9}, name}, {{14}, getNew}, {{16}, setNew}, {{21}, noop}})},
          {7, 22, notImpl, with(common, {{{9}, name}, {{14}, getOld}, {{16}, setOld}, {{21}, noop}})},
          {4, 20, notImpl, four}};
}

// Builds the expected list in the order ServedSuites must give it. PF suites fill unserved slots
// with `pf`, AEGP suites with `notImpl`, and Drawbot suites with `unimpl`, with `noop` where a
// call only needs to succeed.
std::vector<ExpectedSuite> Expected() {
  const AnySlot pf = Fn(&ae::PFNotSupported), aegp = Fn(&ae::AEGPNotYetServed),
                notImpl = Fn(&ae::SuiteNotImplemented), unimpl = Fn(&ae::SuiteUnimplemented),
                noop = Fn(&ae::SuiteNoOp);
  namespace db = ae::DrawbotSuite;
  using Named = std::vector<std::pair<std::vector<int>, AnySlot>>;
  // The Utility suite's functions move up by `d` slots; scripts from version 10.
  const auto utility = [&](int32_t v, int slots, int d, bool scripts) {
    // The offset d shifts every served slot. For example, utility(13, 33, 2, true) puts the undo
    // group at 8 and 9, registration at 10, the main window at 11 and script execution at 29.
    Named named = {{{6 + d}, Fn(&ae::AEGP_StartUndoGroup)},
                   {{7 + d}, Fn(&ae::AEGP_EndUndoGroup)},
                   {{8 + d}, Fn(&ae::AEGP_RegisterWithAEGP)},
                   {{9 + d}, Fn(&ae::AEGP_GetMainHWND)}};
    if (scripts) named.push_back({{27 + d}, Fn(&ae::AEGP_ExecuteScript)});
    return ExpectedVersion{v, slots, notImpl, named};
  };
  // All six slots are named, so the `pf` filler never shows in these tables. Versions 2 and 1
  // expect the same functions.
  const auto handles = [&](int32_t v) {
    return ExpectedVersion{v,
                           6,
                           pf,
                           {{{1}, Fn(&ae::HostNewHandle)},
                            {{2}, Fn(&ae::HostLockHandle)},
                            {{3}, Fn(&ae::HostUnlockHandle)},
                            {{4}, Fn(&ae::HostDisposeHandle)},
                            {{5}, Fn(&ae::HostGetHandleSize)},
                            {{6}, Fn(&ae::HostResizeHandle)}}};
  };
  // Slot 1 writes the number 1. The later GetNumProjects check shows it reporting one project.
  const Named project = {{{1}, Fn(&ae::WriteOneInt)},
                         {{2}, Fn(&ae::AEGP_GetProjectByIndex)},
                         {{3}, Fn(&ae::AEGP_GetProjectName)},
                         {{5}, Fn(&ae::AEGP_GetProjectRootFolder)}};
  const Named masks = {
      {{1}, Fn(&ae::AEGP_GetLayerNumMasks)}, {{2}, Fn(&ae::AEGP_GetLayerMaskByIndex)}, {{3}, noop}};
  const Named outline = {{{1}, Fn(&ae::AEGP_IsMaskOutlineOpen)},
                         {{3}, Fn(&ae::AEGP_GetMaskOutlineNumSegments)},
                         {{4}, Fn(&ae::AEGP_GetMaskOutlineVertexInfo)}};
  const auto with = [](Named named, std::initializer_list<std::pair<std::vector<int>, AnySlot>> more) {
    for (const auto& m : more) named.push_back(m);
    return named;
  };
  // Versions 1 and 2 expect identical 17-slot contents. SharedAndRepeatedTables shows they are one
  // table.
  const auto surface = [&](int32_t v) {
    return ExpectedVersion{v,
                           17,
                           unimpl,
                           {{{1}, Fn(&db::PushStateStack)},
                            {{2}, Fn(&db::PopStateStack)},
                            {{3}, Fn(&db::PaintRect)},
                            {{5}, Fn(&db::StrokePath)},
                            {{9}, Fn(&db::Transform)},
                            {{11}, Fn(&db::DrawImage)},
                            {{14}, noop}}};
  };
  // The render-engine query and the no-op move by version. For example, app(6, 11, 6, 9) puts the
  // engine query at 6 and the no-op at 9, where the others use 7 and 10.
  const auto app = [&](int32_t v, int n, int engine, int noopSlot) {
    return ExpectedVersion{v,
                           n,
                           pf,
                           {{{1}, Fn(&ae::PF_AppGetBgColor)},
                            {{2}, Fn(&ae::PF_AppGetColor)},
                            {{engine}, Fn(&ae::PF_IsRenderEngine)},
                            {{noopSlot}, noop}}};
  };
  // Instead of naming the 19 ANSI functions, takes the first 19 pointers of the AnsiCallbacks
  // record and expects them in slots 1 to 19 in the same order. This ties the check to that
  // record's layout.
  std::vector<AnySlot> ansi(19);
  std::memcpy(ansi.data(), &ae::AnsiCallbacks(), 19 * sizeof(AnySlot));
  ExpectedVersion ansiVersion{1, 19, pf, {}};
  for (int i = 0; i < 19; ++i) ansiVersion.named.push_back({{i + 1}, ansi[static_cast<size_t>(i)]});

  // The order of this list must match ServedSuites entry by entry. The test compares names at each
  // index.
  return {
      {"AEGP Utility Suite",
       {utility(13, 33, 2, true), utility(11, 31, 1, true), utility(10, 30, 1, true), utility(7, 25, 0, false),
        utility(5, 19, 0, false), utility(3, 9, 0, false)}},
      {"PF AE App Suite", {app(1, 15, 7, 10), app(7, 12, 7, 10), app(6, 11, 6, 9)}},
      {"AEGP PF Interface Suite",
       {{1,
         5,
         notImpl,
         {{{1}, Fn(&ae::AEGP_GetEffectLayer)},
          {{2}, Fn(&ae::AEGP_GetNewEffectForEffect)},
          {{3}, Fn(&ae::AEGP_ConvertEffectToCompTime)},
          {{4}, Fn(&ae::AEGP_GetEffectCamera)},
          {{5}, Fn(&ae::AEGP_GetEffectCameraMatrix)}}}}},
      {"AEGP Stream Suite", StreamVersions(notImpl, noop)},
      {"AEGP Dynamic Stream Suite",
       {{5, 26, notImpl, {{{6}, Fn(&ae::AEGP_GetDynamicStreamFlags)}, {{7}, Fn(&ae::AEGP_SetDynamicStreamFlag)}}},
        {3, 18, notImpl, {{{5}, Fn(&ae::AEGP_GetDynamicStreamFlags)}, {{6}, Fn(&ae::AEGP_SetDynamicStreamFlag)}}},
        {2, 17, notImpl, {{{5}, Fn(&ae::AEGP_GetDynamicStreamFlags)}, {{6}, Fn(&ae::AEGP_SetDynamicStreamFlag)}}},
        {1, 17, notImpl, {{{5}, Fn(&ae::AEGP_GetDynamicStreamFlags)}}}}},
      {"AEGP Effect Suite", EffectVersions(notImpl, noop)},
      {"PF Effect Custom UI Suite",
       {{2, 2, pf, {{{1}, Fn(&ae::PF_GetDrawingReference)}}}, {1, 1, pf, {{{1}, Fn(&ae::PF_GetDrawingReference)}}}}},
      {"DRAWBOT Draw Suite", {{1, 2, Fn(&ae::ReturnSameHandle), {}}}},
      {"DRAWBOT Supplier Suite",
       {{1,
         13,
         unimpl,
         {{{1}, Fn(&db::NewPen)},
          {{6}, Fn(&db::NewImageFromBuffer)},
          {{7}, Fn(&db::NewPath)},
          {{12}, Fn(&db::RetainObject)},
          {{13}, Fn(&db::ReleaseObject)},
          {{8, 9, 10}, Fn(&ae::DrawbotAnswerTrue)},
          {{11}, Fn(&ae::DrawbotAnswerFalse)}}}}},
      {"DRAWBOT Surface Suite",
       {surface(1), surface(2)}},
      {"PF Param Utils Suite",
       {{3,
         9,
         pf,
         {{{1}, Fn(&ae::PF_UpdateParamUI)},
          {{2}, Fn(&ae::PF_GetCurrentState)},
          {{3}, Fn(&ae::PF_AreStatesIdentical)}}},
        {2, 10, pf, {{{1}, Fn(&ae::PF_UpdateParamUI)}}}}},
      {"AEGP Layer Suite", LayerVersions(notImpl)},
      {"AEGP Comp Suite", CompVersions(notImpl)},
      {"AEGP Camera Suite",
       {{2,
         5,
         notImpl,
         {{{2}, Fn(&ae::WriteZeroInt)},
          {{3}, Fn(&ae::AEGP_GetDefaultCameraDistanceToImagePlane)},
          {{4}, Fn(&ae::AEGP_GetCameraFilmSize)},
          {{5}, noop}}}}},
      {"AEGP Light Suite", {{2, 2, notImpl, {{{1}, Fn(&ae::AEGP_GetLightType)}}}}},
      {"AEGP Item Suite", ItemVersions(notImpl)},
      {"PF PointParamSuite", {{1, 1, pf, {{{1}, Fn(&ae::PF_GetFloatingPointValueFromPointDef)}}}}},
      {"PF AngleParamSuite", {{1, 1, pf, {{{1}, Fn(&ae::PF_GetFloatingPointValueFromAngleDef)}}}}},
      {"DRAWBOT Path Suite",
       {{1, 6, noop, {{{1}, Fn(&db::MoveTo)}, {{2}, Fn(&db::LineTo)}, {{4}, Fn(&db::AddRect)}}}}},
      {"PF World Suite",
       {{2,
         3,
         pf,
         {{{1}, Fn(&ae::PF_NewWorld)}, {{2}, Fn(&ae::DisposeWorldCallback)}, {{3}, Fn(&ae::PF_GetPixelFormat)}}}}},
      {"PF ColorParamSuite", {{1, 1, pf, {{{1}, Fn(&ae::PF_GetFloatingPointColorFromColorDef)}}}}},
      {"PF Effect UI Suite", {{1, 1, pf, {{{1}, Fn(&ae::PF_SetOptionsButtonName)}}}}},
      {"AEGP Iterate Suite",
       {{1, 2, notImpl, {{{1}, Fn(&ae::AEGP_GetNumThreads)}, {{2}, Fn(&ae::AEGP_IterateGeneric)}}}}},
      {"AEGP Proj Suite",
       {{9, 14, notImpl, project},
        {8, 14, notImpl, with(project, {{{7}, Fn(&ae::AEGP_GetProjectTimeDisplay)}})}}},
      {"AEGP Keyframe Suite",
       {{4,
         20,
         notImpl,
         {{{1}, Fn(&ae::AEGP_GetStreamNumKFs)},
          {{3}, Fn(&ae::AEGP_InsertKeyframe)},
          {{6}, Fn(&ae::AEGP_SetKeyframeValue)},
          {{17, 20}, noop}}}}},
      {"AEGP Persistent Data Suite",
       {{4,
         22,
         notImpl,
         {{{8}, Fn(&ae::AEGP_PersistentGetData)},
          {{10}, Fn(&ae::AEGP_PersistentGetLong)},
          {{11}, Fn(&ae::AEGP_PersistentGetFpLong)},
          {{15}, Fn(&ae::AEGP_PersistentSetData)},
          {{16}, Fn(&ae::AEGP_PersistentSetString)},
          {{17}, Fn(&ae::AEGP_PersistentSetLong)},
          {{18}, Fn(&ae::AEGP_PersistentSetFpLong)}}},
        {3,
         18,
         notImpl,
         {{{1}, Fn(&ae::AEGP_GetApplicationBlob)},
          {{8}, Fn(&ae::AEGP_PersistentGetData)},
          {{10}, Fn(&ae::AEGP_PersistentGetLong)},
          {{11}, Fn(&ae::AEGP_PersistentGetFpLong)},
          {{13}, Fn(&ae::AEGP_PersistentSetData)},
          {{14}, Fn(&ae::AEGP_PersistentSetString)},
          {{15}, Fn(&ae::AEGP_PersistentSetLong)},
          {{16}, Fn(&ae::AEGP_PersistentSetFpLong)}}}}},
      {"AEGP Command Suite", {{1, 8, notImpl, {{{8}, Fn(&ae::AEGP_DoCommand)}}}}},
      {"AE Plugin Helper Suite2", {{2, 3, pf, {{{2}, noop}, {{3}, Fn(&ae::WriteOneInt)}}}}},
      {"PF SamplingFloat Suite", {{1, 3, pf, {{{2}, Fn(&ae::SubpixelSampleFloat)}}}}},
      {"AEGP Footage Suite",
       {{11,
         21,
         notImpl,
         {{{1}, Fn(&ae::AEGP_GetMainFootageFromItem)},
          {{3}, Fn(&ae::AEGP_GetFootageNumFiles)},
          {{4}, Fn(&ae::AEGP_GetFootagePath)},
          {{5}, Fn(&ae::AEGP_GetFootageSignature)},
          {{6}, Fn(&ae::AEGP_NewFootage)},
          {{7}, Fn(&ae::ReturnSameHandle)},
          {{18}, Fn(&ae::AEGP_SetSolidFootageColor)}}}}},
      {"AEGP Layer Mask Suite",
       {{7, 21, notImpl, masks}, {6, 19, notImpl, masks}}},
      {"AEGP Mask Outline Suite", {{5, 12, notImpl, outline}, {3, 7, notImpl, outline}}},
      {"PF ANSI Suite", {ansiVersion}},
      {"AEGP Text Layer Suite",
       {{1,
         4,
         notImpl,
         {{{1}, Fn(&ae::AEGP_GetNewTextOutlines)},
          {{2}, noop},
          {{3}, Fn(&ae::AEGP_GetNumTextOutlines)},
          {{4}, Fn(&ae::AEGP_GetIndexedTextOutline)}}}}},
      {"PF Path Data Suite",
       {{1,
         11,
         pf,
         {{{1}, Fn(&ae::PF_PathIsOpen)}, {{2}, Fn(&ae::PF_PathNumSegments)}, {{3}, Fn(&ae::PF_PathVertexInfo)}}}}},
      {"PF Path Query Suite",
       {{1,
         4,
         pf,
         {{{1}, Fn(&ae::WriteZeroInt)}, {{2}, Fn(&ae::PF_PathInfo)}, {{3}, Fn(&ae::PF_CheckoutPath)}}}}},
      {"PF Handle Suite", {handles(2), handles(1)}},
      {"PF Iterate8 Suite", {{1, 5, pf, {{{1}, Fn(&ae::IterateSuite8)}}}}},
      {"PF Iterate16 Suite", {{1, 3, pf, {{{1}, Fn(&ae::IterateSuite16)}}}}},
      {"PF iterate16 Suite", {{1, 3, pf, {{{1}, Fn(&ae::IterateSuite16)}}}}},
      {"PF iterateFloat Suite", {{1, 3, pf, {{{1}, Fn(&ae::IterateSuiteFloat)}}}}},
      {"PF AE Adv App Suite", {{1, 10, noop, {}}, {2, 10, noop, {}}}},
      {"PF World Transform Suite", {{1, 7, pf, {{{5}, Fn(&ae::CopyWorldHQ)}}}}},
      {"AEGP KV Suite", {{1, 1, aegp, {{{1}, Fn(&ae::PluginMessageBox)}}}}},
      {"AEGP Memory Suite",
       {{1,
         8,
         notImpl,
         {{{1}, Fn(&ae::AEGP_NewMemHandle)},
          {{2}, Fn(&ae::AEGP_FreeMemHandle)},
          {{3}, Fn(&ae::AEGP_LockMemHandle)},
          {{4}, Fn(&ae::AEGP_UnlockMemHandle)},
          {{5}, Fn(&ae::AEGP_GetMemHandleSize)}}}}},
  };
}

// Maps each filler to a readable name for failure messages. Any other pointer is reported as a
// served function.
const char* FillerName(AnySlot f) {
  // Built once on first use. Function pointers are ordered as map keys by std::less.
  static const std::map<AnySlot, const char*> names = {
      {Fn(&ae::PFNotSupported), "PF not supported"},  {Fn(&ae::PFNotYetServed), "PF placeholder"},
      {Fn(&ae::AEGPNotYetServed), "AEGP placeholder"}, {Fn(&ae::SuiteNotImplemented), "SuiteNotImplemented"},
      {Fn(&ae::SuiteUnimplemented), "SuiteUnimplemented"}, {Fn(&ae::SuiteNoOp), "SuiteNoOp"}};
  auto it = names.find(f);
  return it != names.end() ? it->second : "a served function";
}

TEST(AESuiteDispatcher, EverySuiteVersionSlotCountAndSlot) {
  const std::vector<ExpectedSuite> expected = Expected();
  // The count of 45 covers both spellings of the 16-bit iterate suite and the float iterate suite
  // as separate entries.
  ASSERT_EQ(expected.size(), 45u)
      << "the published list, the float iterate suite under its own name, the 16-bit one under both spellings";
  const std::vector<ae::ServedSuite>& served = ae::ServedSuites();
  ASSERT_EQ(served.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const ExpectedSuite& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(served[i].name, e.name) << "test order";
    ASSERT_EQ(served[i].versions.size(), e.versions.size());
    for (size_t k = 0; k < e.versions.size(); ++k) {
      const ExpectedVersion& v = e.versions[k];
      SCOPED_TRACE("version " + std::to_string(v.version));
      EXPECT_EQ(served[i].versions[k].version, v.version);
      EXPECT_EQ(served[i].versions[k].slots, v.slots);
      const void* table = nullptr;
      // Acquiring must succeed and hand back exactly the table ServedSuites records for that
      // version.
      ASSERT_EQ(ae::AcquireSuite(e.name.c_str(), v.version, &table), 0);
      ASSERT_NE(table, nullptr);
      EXPECT_EQ(table, served[i].versions[k].table);
      // One entry more than the slot count leaves index 0 unused, so slot numbers index the vector
      // directly. Every slot starts as the version's filler.
      std::vector<AnySlot> want(static_cast<size_t>(v.slots) + 1, v.others);
      for (const auto& [slots, f] : v.named)
        for (int slot : slots) {
          // This catches expected data that names a slot past the version's count before that slot
          // is written into the vector.
          ASSERT_LE(slot, v.slots);
          want[static_cast<size_t>(slot)] = f;
        }
      // Each slot is compared separately, so one wrong slot fails alone and names both functions.
      for (int slot = 1; slot <= v.slots; ++slot)
        EXPECT_EQ(SlotOf(table, slot), want[static_cast<size_t>(slot)])
            << "slot " << slot << " holds " << FillerName(SlotOf(table, slot)) << ", expected "
            << FillerName(want[static_cast<size_t>(slot)]);
    }
  }
}

// Each case is a name or version that is not served. Unknown versions of served suites, case or
// spacing differences, and empty or unknown names all get the same refusal code.
TEST(AESuiteDispatcher, RefusalsAnswerNotImplementedAndLeaveThePointer) {
  struct Case {
    const char* name;
    int32_t version;
  } cases[] = {
      {"AEGP Comp Suite", 5},      // refused version of a '!IMP' suite
      {"AEGP Layer Suite", 6},     // refused version of a suite that used to answer 0
      {"PF AE App Suite", 2},      {"DRAWBOT Surface Suite", 3}, {"PF Iterate8 Suite", 2},
      {"aegp comp suite", 25},     // letter case counts
      {"PF iterate8 Suite", 1},    // only the 16-bit iterate suite has two spellings
      {"PF ITERATE16 Suite", 1},   {"PF iterate16 Suite", 2},  {"PF Handle Suite", 3},
      {"AEGP Comp Suite ", 25},    // so does a trailing blank
      {"AEGP Comp Suit", 25},      {"", 1}, {"No Such Suite", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.version));
    // The pointer is never dereferenced. It only shows afterwards that a refusal leaves the output
    // as it was.
    const void* garbage = reinterpret_cast<const void*>(0x1234);
    EXPECT_EQ(ae::AcquireSuite(c.name, c.version, &garbage), 0x21494D50);
    EXPECT_EQ(garbage, reinterpret_cast<const void*>(0x1234));
  }
  const void* table = nullptr;
  // A null name is refused and leaves the table untouched. A null output pointer is refused rather
  // than written through.
  EXPECT_EQ(ae::AcquireSuite(nullptr, 1, &table), 0x21494D50);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(ae::AcquireSuite("PF AE App Suite", 1, nullptr), 0x21494D50);
}

// Names match only byte for byte over their full length. A null on either side never matches,
// while two empty strings do.
TEST(AESuiteDispatcher, NamesCompareByExactBytes) {
  struct Case {
    const char* a;
    const char* b;
    SPBoolean equal;
  } cases[] = {{"PF ANSI Suite", "PF ANSI Suite", 1}, {"PF ANSI Suite", "PF ANSI Suite ", 0},
               {"PF ANSI Suite", "pf ansi suite", 0}, {"", "", 1},
               {"a", "ab", 0},                        {"ab", "a", 0},
               {nullptr, "a", 0},                     {"a", nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(ae::IsEqualSuiteName(c.a, c.b), c.equal) << (c.a ? c.a : "null");
}

TEST(AESuiteDispatcher, SharedAndRepeatedTables) {
  const void* v1 = nullptr;
  const void* v2 = nullptr;
  const void* again = nullptr;
  ASSERT_EQ(ae::AcquireSuite("DRAWBOT Surface Suite", 1, &v1), 0);
  ASSERT_EQ(ae::AcquireSuite("DRAWBOT Surface Suite", 2, &v2), 0);
  // Both Surface versions resolve to the same table, and a repeated acquire returns the same
  // pointer.
  EXPECT_EQ(v1, v2);
  ASSERT_EQ(ae::AcquireSuite("DRAWBOT Surface Suite", 1, &again), 0);
  EXPECT_EQ(again, v1);
  // The 8-bit and float iterate tables are different tables.
  const void* it8 = nullptr;
  const void* itFloat = nullptr;
  ASSERT_EQ(ae::AcquireSuite(kPFIterate8Suite, 1, &it8), 0);
  ASSERT_EQ(ae::AcquireSuite(kPFIterateFloatSuite, 1, &itFloat), 0);
  EXPECT_NE(it8, itFloat);
  // Index 37 in the served order is "PF Iterate8 Suite", whose table has five slots while the
  // float one has three. This is why the two need separate tables.
  EXPECT_EQ(ae::ServedSuites()[37].versions[0].slots, 5);
}

TEST(AESuiteDispatcher, CommandCameraAndDrawAnswers) {
  const AEGP_CommandSuite1* command = nullptr;
  ASSERT_EQ(ae::AcquireSuite(kAEGPCommandSuite, 1, reinterpret_cast<const void**>(&command)), 0);
  // One command id answers 0 and the next answers 13.
  EXPECT_EQ(command->AEGP_DoCommand(10314), 0);
  EXPECT_EQ(command->AEGP_DoCommand(10315), 13);

  const AEGP_CameraSuite2* camera = nullptr;
  ASSERT_EQ(ae::AcquireSuite(kAEGPCameraSuite, 2, reinterpret_cast<const void**>(&camera)), 0);
  A_FpLong distance = 0;
  EXPECT_EQ(camera->AEGP_GetDefaultCameraDistanceToImagePlane(nullptr, &distance), 0);
  // The exact double the suite writes. The inequality with the literal 1866.6 pins the value down
  // to the last bit.
  EXPECT_EQ(distance, 1866.5999755859375);
  EXPECT_NE(distance, 1866.6);
  // Preset to 7 so that the check of 0 shows the call wrote the type.
  AEGP_CameraType type = 7;
  EXPECT_EQ(camera->AEGP_GetCameraType(nullptr, &type), 0);
  EXPECT_EQ(type, 0);
  AEGP_FilmSizeUnits units = 0;
  A_FpLong film = 0;
  EXPECT_EQ(camera->AEGP_GetCameraFilmSize(nullptr, &units, &film), 0);
  EXPECT_EQ(units, 2);
  EXPECT_EQ(film, 36.0);
  // Preset so that an unchanged value after the 13 result proves nothing was written.
  AEGP_LayerH layer = reinterpret_cast<AEGP_LayerH>(0x99);
  EXPECT_EQ(camera->AEGP_GetCamera(nullptr, nullptr, &layer), 13);
  EXPECT_EQ(layer, reinterpret_cast<AEGP_LayerH>(0x99)) << "touches no argument";
  EXPECT_EQ(camera->AEGP_GetDefaultCameraDistanceToImagePlane(nullptr, nullptr), 13) << "null out";

  const DRAWBOT_DrawbotSuite1* draw = nullptr;
  ASSERT_EQ(ae::AcquireSuite(kDRAWBOT_DrawSuite, 1, reinterpret_cast<const void**>(&draw)), 0);
  // Any address serves as a draw reference. Both the supplier and the surface come back as that
  // same pointer.
  int record = 0;
  auto ref = reinterpret_cast<DRAWBOT_DrawRef>(&record);
  DRAWBOT_SupplierRef supplier = nullptr;
  DRAWBOT_SurfaceRef surface = nullptr;
  EXPECT_EQ(draw->GetSupplier(ref, &supplier), 0);
  EXPECT_EQ(draw->GetSurface(ref, &surface), 0);
  EXPECT_EQ(static_cast<void*>(supplier), static_cast<void*>(&record));
  EXPECT_EQ(static_cast<void*>(surface), static_cast<void*>(&record));

  const AEGP_ProjSuite9* proj = nullptr;
  ASSERT_EQ(ae::AcquireSuite(kAEGPProjSuite, 9, reinterpret_cast<const void**>(&proj)), 0);
  A_long projects = 0;
  // The Proj suite reports exactly one project.
  EXPECT_EQ(proj->AEGP_GetNumProjects(&projects), 0);
  EXPECT_EQ(projects, 1);
}

// Plug-ins acquire from their render and interface threads at once, and
// call through tables others are acquiring.
TEST(AESuiteDispatcherThreads, AcquireWhileOthersCallThrough) {
  // The threads spin until go is set, so they all start their rounds together.
  std::atomic<bool> go{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  const std::vector<ExpectedSuite> expected = Expected();
  // Eight threads run 200 rounds each. Even threads acquire every suite version; odd threads
  // acquire the App and Command suites and call through them while the others acquire.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int round = 0; round < 200; ++round) {
        if (t % 2 == 0) {
          for (const ExpectedSuite& e : expected)
            for (const ExpectedVersion& v : e.versions) {
              const void* table = nullptr;
              if (ae::AcquireSuite(e.name.c_str(), v.version, &table) != 0 || table == nullptr) ++failures;
            }
        } else {
          const PFAppSuite1* app = nullptr;
          const AEGP_CommandSuite1* command = nullptr;
          if (ae::AcquireSuite(kPFAppSuite, 1, reinterpret_cast<const void**>(&app)) != 0 ||
              ae::AcquireSuite(kAEGPCommandSuite, 1, reinterpret_cast<const void**>(&command)) != 0) {
            ++failures;
            // A failed acquire counts once, and the round skips the calls so no null table is
            // used.
            continue;
          }
          PF_App_Color color{};
          // A nonzero result, or a blue component other than 0x3333, counts as a failure.
          if (app->PF_AppGetBgColor(&color) != 0 || color.blue != 0x3333) ++failures;
          if (command->AEGP_DoCommand(10314) != 0) ++failures;
        }
      }
    });
  }
  go = true;
  for (std::thread& t : threads) t.join();
  // Failures from every thread are summed in an atomic, so the single check covers all rounds.
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
