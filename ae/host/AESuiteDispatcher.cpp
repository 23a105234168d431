/*
 * Builds, once per process, every suite table the host hands to plug-ins, and answers suite
 * requests by exact name and version. Each table is an SDK suite struct treated as a row of
 * function pointers. Every slot is first filled with a filler; a per-suite Fill function then
 * places the served functions at 1-based slots whose numbers shift between versions. Builder
 * records each table under the suite name added last, and Counted checks at compile time that each
 * declared slot count matches the struct. AcquireSuite scans the list; a known name with an
 * unlisted version fails instead of falling back to another version.
 */
#include "ae/host/AESuiteDispatcher.h"

#include <cstring>

#include "AE_AdvEffectSuites.h"
#include "AE_EffectSuites.h"
#include "AE_EffectSuitesHelper.h"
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
#include "ae/host/AnsiFunctions.h"
#include "ae/host/DrawbotLayoutQueries.h"
#include "ae/host/DrawbotSuite.h"
#include "ae/host/PFSuites.h"
#include "ae/host/SuiteFillers.h"
#include "ae/memory/HandleCallbacks.h"
#include "ae/worlds/EffectWorlds.h"
#include "ae/worlds/PixelUtilities.h"

namespace kavo::pendrel {
namespace {

using AnySlot = void (*)();

// One table: every slot first holds `filler`; Set puts a function into a
// slot numbered from 1. Served functions with a typed member are assigned
// through the member instead, so their types are checked.
template <typename Suite>
class Table {
 public:
  // Example: a suite of five pointers is 40 bytes with 8-byte pointers, so kSlots = 40 / 8 = 5.
  static_assert(sizeof(Suite) % sizeof(AnySlot) == 0, "a suite is a row of function pointers");
  static constexpr int kSlots = static_cast<int>(sizeof(Suite) / sizeof(AnySlot));

  // Every slot from 1 to kSlots gets the filler, so no slot is left null before the fill functions
  // override some of them.
  template <typename F>
  explicit Table(F* filler) {
    for (int slot = 1; slot <= kSlots; ++slot) Set(slot, filler);
  }
  // Slot n is written at byte offset (n - 1) * sizeof(AnySlot): slot 1 at 0, slot 5 at 32 with
  // 8-byte pointers. Going through one common function-pointer type means the signature is not
  // checked against the slot, so a wrong slot number still compiles. Callers keep the slot within
  // 1..kSlots.
  template <typename F>
  Table& Set(int slot, F* function) {
    const AnySlot any = reinterpret_cast<AnySlot>(function);
    std::memcpy(reinterpret_cast<char*>(&suite) + (slot - 1) * sizeof(AnySlot), &any, sizeof any);
    return *this;
  }
  // Puts the same function into every listed slot.
  template <typename F>
  Table& Set(std::initializer_list<int> slots, F* function) {
    for (int slot : slots) Set(slot, function);
    return *this;
  }

  // Plug-ins receive the address of this member, so it must never move; the table holding it is
  // heap-allocated and never freed.
  Suite suite{};
};

// Each (suite, version) with the slot count its table must have.
template <typename Suite, int Slots>
struct Counted {
  // Stops the build when the slot count written in a Version call differs from the count derived
  // from the struct's size.
  static_assert(Table<Suite>::kSlots == Slots, "suite declaration and table differ in slot count");
};

// Version and SameAs add to the suite appended last, so Suite must come first in each chain.
class Builder {
 public:
  explicit Builder(std::vector<ServedSuite>& out) : out_(out) {}

  Builder& Suite(const char* name) {
    out_.push_back(ServedSuite{name, {}});
    return *this;
  }
  // The version's table, built by `fill` from a table of `filler`. The table
  // is never freed: plug-ins keep its address.
  template <typename S, int Slots, typename F, typename Fill>
  Builder& Version(int32_t version, F* filler, Fill fill) {
    (void)Counted<S, Slots>{};
    // The filler fills every slot before fill runs, so fill only overrides.
    auto* table = new Table<S>(filler);
    fill(*table);
    // Records the declared slot count together with the table's address.
    out_.back().versions.push_back(ServedSuiteVersion{version, Slots, &table->suite});
    return *this;
  }
  // For suites where every slot keeps the filler.
  template <typename S, int Slots, typename F>
  Builder& Version(int32_t version, F* filler) {
    return Version<S, Slots>(version, filler, [](Table<S>&) {});
  }
  // Another version answered with the previous version's table.
  Builder& SameAs(int32_t version) {
    // Copies the last version's entry, so both versions answer with one shared table; a Version
    // must precede it in the same suite.
    ServedSuiteVersion v = out_.back().versions.back();
    v.version = version;
    out_.back().versions.push_back(v);
    return *this;
  }

 private:
  std::vector<ServedSuite>& out_;
};

// Assigned through the named members, so each function's type is checked against the SDK struct.
template <typename Handles>
void FillHandles(Table<Handles>& t) {
  t.suite.host_new_handle = &HostNewHandle;
  t.suite.host_lock_handle = &HostLockHandle;
  t.suite.host_unlock_handle = &HostUnlockHandle;
  t.suite.host_dispose_handle = &HostDisposeHandle;
  t.suite.host_get_handle_size = &HostGetHandleSize;
  t.suite.host_resize_handle = &HostResizeHandle;
}

// The Layer suite: the slots move down by one below version 10 and lose a
// few more in version 5.
template <typename Layer>
void FillLayer(Table<Layer>& t, int version) {
  // d is 0 from version 10 on and 1 below, so AEGP_GetLayerParentComp sits at slot 7 in version 10
  // and at slot 6 in version 8.
  const int d = version >= 10 ? 0 : 1;
  t.Set(1, &AEGP_GetCompNumLayers);
  t.Set(2, &AEGP_GetCompLayerByIndex);
  t.Set(3, &AEGP_GetActiveLayer);
  // Slot 5 does not shift with d and holds the same function in every version.
  t.Set(5, &ReturnSameHandle);
  t.Set(7 - d, &AEGP_GetLayerParentComp);
  // The name getter is placed only through version 11; later versions keep the filler there.
  if (version <= 11) t.Set(8 - d, &AEGP_GetLayerName);
  t.Set(11 - d, &AEGP_GetLayerFlags);
  t.Set(12 - d, &AEGP_SetLayerFlag);
  t.Set(13 - d, &AEGP_IsLayerVideoReallyOn);
  t.Set(16 - d, &AEGP_GetLayerInPoint);
  t.Set(17 - d, &AEGP_GetLayerDuration);
  t.Set(18 - d, &AEGP_SetLayerInPointAndDuration);
  t.Set(19 - d, &AEGP_GetLayerOffset);
  t.Set(20 - d, &AEGP_SetLayerOffset);
  t.Set(26 - d, &AEGP_AddLayer);
  t.Set(27 - d, &AEGP_ReorderLayer);
  t.Set(29 - d, &AEGP_GetLayerObjectType);
  t.Set(30 - d, &AEGP_IsLayer3D);
  t.Set(31 - d, &AEGP_IsLayer2D);
  t.Set(35 - d, &AEGP_ConvertCompToLayerTime);
  // Version 5 places its last three functions at fixed slots and returns, so it never gets the
  // layer-to-comp time conversion, parent or delete functions.
  if (version == 5) {
    t.Set(36, &AEGP_GetLayerID);
    t.Set(37, &AEGP_GetLayerToWorldXform);
    t.Set(39, &AEGP_SetLayerNameNarrow);
    return;
  }
  t.Set(36 - d, &AEGP_ConvertLayerToCompTime);
  t.Set(38 - d, &AEGP_GetLayerID);
  t.Set(39 - d, &AEGP_GetLayerToWorldXform);
  // Versions 12 and up take the UTF-16 setter at slot 41; versions 10 and 11 take the narrow one
  // at 41, and versions 7 and 8 at 40.
  if (version >= 12) {
    t.Set(41, &AEGP_SetLayerNameUTF16);
  } else {
    t.Set(41 - d, &AEGP_SetLayerNameNarrow);
  }
  t.Set(42 - d, &AEGP_GetLayerParent);
  t.Set(43 - d, &AEGP_SetLayerParent);
  // Version 7 keeps the filler where the others get the delete function.
  if (version != 7) t.Set(44 - d, &AEGP_DeleteLayer);
  // Lookup by layer ID exists only from version 11 on, always at slot 46.
  if (version >= 11) t.Set(46, &AEGP_GetLayerFromLayerID);
}

// The Stream suite: version 4 lacks one slot before the streams; versions 8
// and later read and write values in the newer form.
template <typename Stream>
void FillStream(Table<Stream>& t, int version) {
  // d is 1 only in version 4: the layer stream getter sits at slot 3 there and at slot 4 in the
  // others.
  const int d = version == 4 ? 1 : 0;
  t.Set(4 - d, &AEGP_GetNewLayerStream);
  t.Set(6 - d, &AEGP_GetNewEffectStreamByIndex);
  t.Set(7 - d, &AEGP_GetNewMaskStream);
  t.Set(8 - d, &AEGP_DisposeStream);
  if (version <= 8) t.Set(9 - d, &AEGP_GetStreamName);
  t.Set(12 - d, &AEGP_IsStreamTimevarying);
  // Versions 8 and up use the value functions with the newer value type at slots 14 and 16, where
  // d is always 0.
  if (version >= 8) {
    t.Set(14, &AEGP_GetNewStreamValue);
    t.Set(16, &AEGP_SetStreamValue);
  } else {
    t.Set(14 - d, &AEGP_GetNewStreamValueOld);
    t.Set(16 - d, &AEGP_SetStreamValueOld);
  }
  t.Set(15 - d, &AEGP_DisposeStreamValue);
  t.Set(17 - d, &AEGP_GetLayerStreamValue);
  t.Set(19 - d, &SuiteNoOp);
  // The slot-21 no-op exists only through version 9.
  if (version <= 9) t.Set(21 - d, &SuiteNoOp);
}

// The Utility suite: its functions move up one slot in versions 10 and 11
// and two in 13; versions below 10 have no scripts.
template <typename Utility>
void FillUtility(Table<Utility>& t, int version) {
  // d is 2 from version 13, 1 in versions 10 to 12, and 0 below. So the undo start sits at slot 6
  // in version 7, 7 in versions 10 and 11, and 8 in version 13, and script execution at slot 28 or
  // 29.
  const int d = version >= 13 ? 2 : version >= 10 ? 1 : 0;
  t.Set(6 + d, &AEGP_StartUndoGroup);
  t.Set(7 + d, &AEGP_EndUndoGroup);
  t.Set(8 + d, &AEGP_RegisterWithAEGP);
  t.Set(9 + d, &AEGP_GetMainHWND);
  if (version >= 10) t.Set(27 + d, &AEGP_ExecuteScript);
}

// Slot 3 is answered as a no-op in both mask suite versions.
template <typename Masks>
void FillLayerMask(Table<Masks>& t) {
  t.Set(1, &AEGP_GetLayerNumMasks);
  t.Set(2, &AEGP_GetLayerMaskByIndex);
  t.Set(3, &SuiteNoOp);
}

// Slot 2 keeps the filler.
template <typename Outline>
void FillMaskOutline(Table<Outline>& t) {
  t.Set(1, &AEGP_IsMaskOutlineOpen);
  t.Set(3, &AEGP_GetMaskOutlineNumSegments);
  t.Set(4, &AEGP_GetMaskOutlineVertexInfo);
}

// The Comp suite: each accepted version's slots, by the column of its
// version (25 and 21 share one layout but for the last slots).
template <typename Comp>
void FillComp(Table<Comp>& t, int version) {
  // Columns: 25, 21, 19, 18, 15, 14, 11, 9, 7, 6, 4; 0 for not there.
  static const int kVersions[] = {25, 21, 19, 18, 15, 14, 11, 9, 7, 6, 4};
  // The version must be one of kVersions, since the search has no end test; each caller passes a
  // listed version.
  int c = 0;
  while (kVersions[c] != version) ++c;
  // Picks the entry for this version from a per-function list ordered like kVersions. Version 9 is
  // index 7, so GetCompFlags's list gives slot 6; a 0 entry means the function has no slot in that
  // version.
  const auto at = [&](std::initializer_list<int> slots) { return slots.begin()[c]; };
  const auto set = [&](int slot, auto* function) {
    if (slot > 0) t.Set(slot, function);
  };
  set(1, &AEGP_GetCompFromItem);
  set(2, &ReturnSameHandle);
  set(3, &AEGP_GetCompDownsampleFactor);
  set(at({5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 4}), &AEGP_GetCompBGColor);
  set(at({7, 7, 7, 7, 7, 7, 7, 6, 6, 6, 5}), &AEGP_GetCompFlags);
  set(at({12, 12, 8, 8, 8, 8, 8, 7, 7, 7, 6}), &AEGP_GetCompFramerate);
  set(at({14, 14, 10, 10, 10, 10, 10, 9, 9, 8, 7}), &AEGP_GetCompShutterAnglePhase);
  set(at({20, 20, 14, 14, 14, 14, 12, 11, 11, 10, 9}), &AEGP_GetCompWorkAreaStart);
  set(at({21, 21, 15, 15, 15, 15, 13, 12, 12, 11, 10}), &AEGP_GetCompWorkAreaDuration);
  // Version 4 has neither slot, so set skips both there.
  const int solid = at({23, 23, 17, 17, 17, 17, 15, 14, 14, 13, 0});
  const int camera = at({24, 24, 18, 18, 18, 18, 16, 15, 15, 14, 0});
  // Versions 15 and up take the UTF-16 creators; lower versions take the narrow ones.
  if (version >= 15) {
    set(solid, &AEGP_CreateSolidInCompUTF16);
    set(camera, &AEGP_CreateCameraInCompUTF16);
  } else {
    set(solid, &AEGP_CreateSolidInCompNarrow);
    set(camera, &AEGP_CreateCameraInCompNarrow);
  }
  set(at({29, 29, 23, 23, 23, 23, 21, 20, 20, 0, 0}), &AEGP_GetCompWorkAreaStart);
  set(at({32, 32, 26, 26, 26, 0, 0, 0, 0, 0, 0}), &AEGP_CreateNullInComp);
  set(at({42, 42, 36, 36, 0, 0, 0, 0, 0, 0, 0}), &AEGP_GetCompDisplayDropFrame);
  // Creation and collection slots not served: the output is nulled.
  set(at({25, 25, 19, 19, 19, 19, 17, 16, 16, 15, 0}), &NullOutputNotImplemented4);
  set(at({26, 26, 20, 20, 20, 20, 18, 17, 17, 16, 13}), &NullOutputNotImplemented8);
  // From version 9 on this slot nulls its output as a no-op; below version 9 it nulls it with a
  // not-implemented answer.
  const int collection = at({27, 27, 21, 21, 21, 21, 19, 18, 18, 17, 14});
  if (version >= 9) {
    set(collection, &NullOutputNoOp);
  } else {
    set(collection, &NullOutputNotImplemented3);
  }
  set(at({0, 0, 0, 0, 0, 26, 24, 23, 23, 0, 0}), &NullOutputNotImplemented4);
  // Versions 19 and up take the three-argument variant here, lower versions the two-argument one.
  const int text = at({34, 34, 28, 28, 28, 28, 26, 25, 25, 0, 0});
  if (version >= 19) {
    set(text, &NullOutputNotImplemented3);
  } else {
    set(text, &NullOutputNotImplemented2);
  }
  // Present only in versions 18 to 25, using the same arity split at version 19.
  const int box = at({35, 35, 29, 29, 0, 0, 0, 0, 0, 0, 0});
  if (version >= 19) {
    set(box, &NullOutputNotImplemented4);
  } else {
    set(box, &NullOutputNotImplemented3);
  }
  set(at({40, 40, 34, 34, 33, 33, 0, 0, 0, 0, 0}), &NullOutputNotImplemented2);
  set(at({41, 41, 35, 35, 34, 34, 0, 0, 0, 0, 0}), &NullOutputNotImplemented3);
  // These two extra slots exist only in their one version each.
  if (version == 4) set(12, &NullOutputNotImplemented6);
  if (version == 6) set(21, &AEGPCompSuite6Slot21);
}

// The Item suite: each accepted version's slots.
template <typename Item>
void FillItem(Table<Item>& t, int version) {
  // Columns follow the same scheme as FillComp; the version must be listed.
  static const int kVersions[] = {14, 13, 11, 10, 7, 6, 5, 4, 3};
  int c = 0;
  while (kVersions[c] != version) ++c;
  const auto at = [&](std::initializer_list<int> slots) { return slots.begin()[c]; };
  const auto set = [&](int slot, auto* function) {
    if (slot > 0) t.Set(slot, function);
  };
  // The project item walk is placed only from version 10 on.
  if (version >= 10) {
    set(1, &AEGP_GetFirstProjItem);
    set(2, &AEGP_GetNextProjItem);
  }
  set(at({6, 6, 6, 6, 5, 5, 5, 5, 5}), &AEGP_GetItemType);
  set(at({10, 10, 10, 10, 8, 8, 8, 8, 8}), &AEGP_GetItemID);
  set(at({15, 15, 15, 15, 13, 12, 12, 12, 12}), &AEGP_GetItemDuration);
  set(at({17, 17, 17, 17, 15, 14, 14, 14, 14}), &AEGP_GetItemDimensions);
  set(at({18, 18, 18, 18, 16, 15, 15, 15, 15}), &AEGP_GetItemPixelAspectRatio);
  set(at({0, 0, 20, 20, 18, 17, 20, 20, 18}), &NullOutputNoOp);
  set(at({21, 21, 21, 21, 19, 18, 21, 21, 19}), &AEGP_SetItemCurrentTime);
}

// The Effect suite: the generic call from version 3 on.
template <typename Effect>
void FillEffect(Table<Effect>& t, int version) {
  // Version 4 receives the same slots as version 3.
  t.Set(1, &AEGP_GetLayerNumEffects);
  t.Set(2, &AEGP_GetLayerEffectByIndex);
  t.Set(3, &AEGP_GetInstalledKeyFromLayerEffect);
  t.Set(5, &AEGP_GetEffectFlags);
  if (version >= 3) t.Set(8, &AEGP_EffectCallGeneric);
  t.Set(9, &SuiteNoOp);
  t.Set(15, &AEGP_GetEffectMatchName);
}

// The Dynamic Stream suite: the flag setter from version 2 on.
template <typename Dynamic>
void FillDynamicStream(Table<Dynamic>& t, int version) {
  // In version 5 the flag getter and setter sit one slot higher, at 6 and 7; the setter exists
  // from version 2 on.
  const int d = version == 5 ? 1 : 0;
  t.Set(5 + d, &AEGP_GetDynamicStreamFlags);
  if (version >= 2) t.Set(6 + d, &AEGP_SetDynamicStreamFlag);
}

// The three named members are typed assignments. The no-op goes to slot 9 in the 11-slot layout
// (version 6) and to slot 10 in the 12- and 15-slot layouts.
template <typename App>
void FillApp(Table<App>& t) {
  t.suite.PF_AppGetBgColor = &PF_AppGetBgColor;
  t.suite.PF_AppGetColor = &PF_AppGetColor;
  t.suite.PF_IsRenderEngine = &PF_IsRenderEngine;
  t.Set(Table<App>::kSlots == 11 ? 9 : 10, &SuiteNoOp);
}

// Only version 8 passes true; version 9 keeps the filler at slot 7.
template <typename Proj>
void FillProj(Table<Proj>& t, bool timeDisplay) {
  t.suite.AEGP_GetNumProjects = &WriteOneInt;
  t.Set(2, &AEGP_GetProjectByIndex);
  t.Set(3, &AEGP_GetProjectName);
  t.Set(5, &AEGP_GetProjectRootFolder);
  if (timeDisplay) t.Set(7, &AEGP_GetProjectTimeDisplay);
}

// The Persistent Data suite: version 3 has the blob in its first slot and
// its setters two slots lower.
template <typename Data>
void FillPersistentData(Table<Data>& t, int version) {
  // In version 3 the four setters sit two slots lower, so AEGP_PersistentSetData is at slot 13
  // instead of 15. The getters sit at the same slots in both versions.
  const int d = version == 3 ? 2 : 0;
  if (version == 3) t.Set(1, &AEGP_GetApplicationBlob);
  t.Set(8, &AEGP_PersistentGetData);
  t.Set(10, &AEGP_PersistentGetLong);
  t.Set(11, &AEGP_PersistentGetFpLong);
  t.Set(15 - d, &AEGP_PersistentSetData);
  t.Set(16 - d, &AEGP_PersistentSetString);
  t.Set(17 - d, &AEGP_PersistentSetLong);
  t.Set(18 - d, &AEGP_PersistentSetFpLong);
}

// A single typed member receives the iterate function.
template <typename Iterate, typename F>
void FillIterate(Table<Iterate>& t, F* iterate) {
  t.suite.iterate = iterate;
}

// The suites are searched in this order, and the versions of a suite in the order they are listed
// here. The filler sets each unplaced slot's answer: SuiteNotImplemented for AEGP suites,
// PFNotSupported for PF suites, and others for the Drawbot suites.
std::vector<ServedSuite> BuildSuites() {
  std::vector<ServedSuite> s;
  Builder b(s);
  b.Suite(kAEGPUtilitySuite)
      .Version<AEGP_UtilitySuite13, 33>(13, &SuiteNotImplemented, [](auto& t) { FillUtility(t, 13); })
      .Version<AEGP_UtilitySuite11, 31>(11, &SuiteNotImplemented, [](auto& t) { FillUtility(t, 11); })
      .Version<AEGP_UtilitySuite10, 30>(10, &SuiteNotImplemented, [](auto& t) { FillUtility(t, 10); })
      .Version<AEGP_UtilitySuite7, 25>(7, &SuiteNotImplemented, [](auto& t) { FillUtility(t, 7); })
      .Version<AEGP_UtilitySuite5, 19>(5, &SuiteNotImplemented, [](auto& t) { FillUtility(t, 5); })
      .Version<AEGP_UtilitySuite3, 9>(3, &SuiteNotImplemented, [](auto& t) { FillUtility(t, 3); });
  b.Suite(kPFAppSuite)
      .Version<PFAppSuite1, 15>(1, &PFNotSupported, FillApp<PFAppSuite1>)
      .Version<PFAppSuite7, 12>(7, &PFNotSupported, FillApp<PFAppSuite7>)
      .Version<PFAppSuite6, 11>(6, &PFNotSupported, FillApp<PFAppSuite6>);
  // All five slots are placed, so the filler is never reached in this table.
  b.Suite(kAEGPPFInterfaceSuite).Version<AEGP_PFInterfaceSuite1, 5>(1, &SuiteNotImplemented, [](auto& t) {
    t.Set(1, &AEGP_GetEffectLayer);
    t.Set(2, &AEGP_GetNewEffectForEffect);
    t.Set(3, &AEGP_ConvertEffectToCompTime);
    t.Set(4, &AEGP_GetEffectCamera);
    t.Set(5, &AEGP_GetEffectCameraMatrix);
  });
  // Versions 7 to 10 share the 22-slot layout; version 4 has 20 slots.
  b.Suite(kAEGPStreamSuite)
      .Version<AEGP_StreamSuite10, 22>(10, &SuiteNotImplemented, [](auto& t) { FillStream(t, 10); })
      .Version<AEGP_StreamSuite9, 22>(9, &SuiteNotImplemented, [](auto& t) { FillStream(t, 9); })
      .Version<AEGP_StreamSuite8, 22>(8, &SuiteNotImplemented, [](auto& t) { FillStream(t, 8); })
      .Version<AEGP_StreamSuite7, 22>(7, &SuiteNotImplemented, [](auto& t) { FillStream(t, 7); })
      .Version<AEGP_StreamSuite4, 20>(4, &SuiteNotImplemented, [](auto& t) { FillStream(t, 4); });
  b.Suite(kAEGPDynamicStreamSuite)
      .Version<AEGP_DynamicStreamSuite5, 26>(5, &SuiteNotImplemented, [](auto& t) { FillDynamicStream(t, 5); })
      .Version<AEGP_DynamicStreamSuite3, 18>(3, &SuiteNotImplemented, [](auto& t) { FillDynamicStream(t, 3); })
      .Version<AEGP_DynamicStreamSuite2, 17>(2, &SuiteNotImplemented, [](auto& t) { FillDynamicStream(t, 2); })
      .Version<AEGP_DynamicStreamSuite1, 17>(1, &SuiteNotImplemented, [](auto& t) { FillDynamicStream(t, 1); });
  b.Suite(kAEGPEffectSuite)
      .Version<AEGP_EffectSuite4, 22>(4, &SuiteNotImplemented, [](auto& t) { FillEffect(t, 4); })
      .Version<AEGP_EffectSuite3, 17>(3, &SuiteNotImplemented, [](auto& t) { FillEffect(t, 3); })
      .Version<AEGP_EffectSuite2, 17>(2, &SuiteNotImplemented, [](auto& t) { FillEffect(t, 2); })
      .Version<AEGP_EffectSuite1, 16>(1, &SuiteNotImplemented, [](auto& t) { FillEffect(t, 1); });
  b.Suite(kPFEffectCustomUISuite)
      .Version<PF_EffectCustomUISuite2, 2>(
          2, &PFNotSupported, [](auto& t) { t.suite.PF_GetDrawingReference = &PF_GetDrawingReference; })
      .Version<PF_EffectCustomUISuite1, 1>(
          1, &PFNotSupported, [](auto& t) { t.suite.PF_GetDrawingReference = &PF_GetDrawingReference; });
  // No fill: every slot of the draw suite is ReturnSameHandle.
  b.Suite(kDRAWBOT_DrawSuite).Version<DRAWBOT_DrawbotSuite1, 2>(1, &ReturnSameHandle);
  b.Suite(kDRAWBOT_SupplierSuite).Version<DRAWBOT_SupplierSuite1, 13>(1, &SuiteUnimplemented, [](auto& t) {
    t.suite.NewPen = &DrawbotSuite::NewPen;
    t.suite.NewImageFromBuffer = &DrawbotSuite::NewImageFromBuffer;
    t.suite.NewPath = &DrawbotSuite::NewPath;
    t.suite.SupportsPixelLayoutBGRA = &DrawbotAnswerTrue;
    t.suite.PrefersPixelLayoutBGRA = &DrawbotAnswerTrue;
    t.suite.SupportsPixelLayoutARGB = &DrawbotAnswerTrue;
    t.suite.PrefersPixelLayoutARGB = &DrawbotAnswerFalse;
    t.suite.RetainObject = &DrawbotSuite::RetainObject;
    t.suite.ReleaseObject = &DrawbotSuite::ReleaseObject;
  });
  // Version 2 answers with version 1's table through SameAs.
  b.Suite(kDRAWBOT_SurfaceSuite)
      .Version<DRAWBOT_SurfaceSuite1, 17>(1, &SuiteUnimplemented,
                                           [](auto& t) {
                                             t.suite.PushStateStack = &DrawbotSuite::PushStateStack;
                                             t.suite.PopStateStack = &DrawbotSuite::PopStateStack;
                                             t.suite.PaintRect = &DrawbotSuite::PaintRect;
                                             t.suite.StrokePath = &DrawbotSuite::StrokePath;
                                             t.suite.Transform = &DrawbotSuite::Transform;
                                             t.suite.DrawImage = &DrawbotSuite::DrawImage;
                                             t.Set(14, &SuiteNoOp);
                                           })
      .SameAs(2);
  b.Suite(kPFParamUtilsSuite)
      .Version<PF_ParamUtilsSuite3, 9>(3, &PFNotSupported,
                                       [](auto& t) {
                                         t.suite.PF_UpdateParamUI = &PF_UpdateParamUI;
                                         t.suite.PF_GetCurrentState = &PF_GetCurrentState;
                                         t.suite.PF_AreStatesIdentical = &PF_AreStatesIdentical;
                                       })
      .Version<PF_ParamUtilsSuite2, 10>(2, &PFNotSupported,
                                        [](auto& t) { t.suite.PF_UpdateParamUI = &PF_UpdateParamUI; });
  // Each version number is passed on to FillLayer, which picks the slot shifts from it.
  b.Suite(kAEGPLayerSuite)
      .Version<AEGP_LayerSuite14, 50>(14, &SuiteNotImplemented, [](auto& t) { FillLayer(t, 14); })
      .Version<AEGP_LayerSuite13, 48>(13, &SuiteNotImplemented, [](auto& t) { FillLayer(t, 13); })
      .Version<AEGP_LayerSuite12, 46>(12, &SuiteNotImplemented, [](auto& t) { FillLayer(t, 12); })
      .Version<AEGP_LayerSuite11, 46>(11, &SuiteNotImplemented, [](auto& t) { FillLayer(t, 11); })
      .Version<AEGP_LayerSuite10, 45>(10, &SuiteNotImplemented, [](auto& t) { FillLayer(t, 10); })
      .Version<AEGP_LayerSuite8, 43>(8, &SuiteNotImplemented, [](auto& t) { FillLayer(t, 8); })
      .Version<AEGP_LayerSuite7, 42>(7, &SuiteNotImplemented, [](auto& t) { FillLayer(t, 7); })
      .Version<AEGP_LayerSuite5, 39>(5, &SuiteNotImplemented, [](auto& t) { FillLayer(t, 5); });
  b.Suite(kAEGPCompSuite)
      .Version<AEGP_CompSuite25, 44>(25, &SuiteNotImplemented, [](auto& t) { FillComp(t, 25); })
      .Version<AEGP_CompSuite21, 43>(21, &SuiteNotImplemented, [](auto& t) { FillComp(t, 21); })
      .Version<AEGP_CompSuite19, 37>(19, &SuiteNotImplemented, [](auto& t) { FillComp(t, 19); })
      .Version<AEGP_CompSuite18, 37>(18, &SuiteNotImplemented, [](auto& t) { FillComp(t, 18); })
      .Version<AEGP_CompSuite15, 34>(15, &SuiteNotImplemented, [](auto& t) { FillComp(t, 15); })
      .Version<AEGP_CompSuite14, 34>(14, &SuiteNotImplemented, [](auto& t) { FillComp(t, 14); })
      .Version<AEGP_CompSuite11, 30>(11, &SuiteNotImplemented, [](auto& t) { FillComp(t, 11); })
      .Version<AEGP_CompSuite9, 28>(9, &SuiteNotImplemented, [](auto& t) { FillComp(t, 9); })
      .Version<AEGP_CompSuite7, 25>(7, &SuiteNotImplemented, [](auto& t) { FillComp(t, 7); })
      .Version<AEGP_CompSuite6, 21>(6, &SuiteNotImplemented, [](auto& t) { FillComp(t, 6); })
      .Version<AEGP_CompSuite4, 17>(4, &SuiteNotImplemented, [](auto& t) { FillComp(t, 4); });
  // Slot 2 writes zero and slot 5 is a no-op; the two named members are typed assignments.
  b.Suite(kAEGPCameraSuite).Version<AEGP_CameraSuite2, 5>(2, &SuiteNotImplemented, [](auto& t) {
    t.Set(2, &WriteZeroInt);
    t.suite.AEGP_GetDefaultCameraDistanceToImagePlane = &AEGP_GetDefaultCameraDistanceToImagePlane;
    t.suite.AEGP_GetCameraFilmSize = &AEGP_GetCameraFilmSize;
    t.Set(5, &SuiteNoOp);
  });
  b.Suite(kAEGPLightSuite).Version<AEGP_LightSuite2, 2>(2, &SuiteNotImplemented, [](auto& t) {
    t.Set(1, &AEGP_GetLightType);
  });
  b.Suite(kAEGPItemSuite)
      .Version<AEGP_ItemSuite14, 26>(14, &SuiteNotImplemented, [](auto& t) { FillItem(t, 14); })
      .Version<AEGP_ItemSuite13, 27>(13, &SuiteNotImplemented, [](auto& t) { FillItem(t, 13); })
      .Version<AEGP_ItemSuite11, 27>(11, &SuiteNotImplemented, [](auto& t) { FillItem(t, 11); })
      .Version<AEGP_ItemSuite10, 26>(10, &SuiteNotImplemented, [](auto& t) { FillItem(t, 10); })
      .Version<AEGP_ItemSuite7, 22>(7, &SuiteNotImplemented, [](auto& t) { FillItem(t, 7); })
      .Version<AEGP_ItemSuite6, 21>(6, &SuiteNotImplemented, [](auto& t) { FillItem(t, 6); })
      .Version<AEGP_ItemSuite5, 21>(5, &SuiteNotImplemented, [](auto& t) { FillItem(t, 5); })
      .Version<AEGP_ItemSuite4, 22>(4, &SuiteNotImplemented, [](auto& t) { FillItem(t, 4); })
      .Version<AEGP_ItemSuite3, 20>(3, &SuiteNotImplemented, [](auto& t) { FillItem(t, 3); });
  b.Suite(kPFPointParamSuite).Version<PF_PointParamSuite1, 1>(1, &PFNotSupported, [](auto& t) {
    t.suite.PF_GetFloatingPointValueFromPointDef = &PF_GetFloatingPointValueFromPointDef;
  });
  b.Suite(kPFAngleParamSuite).Version<PF_AngleParamSuite1, 1>(1, &PFNotSupported, [](auto& t) {
    t.suite.PF_GetFloatingPointValueFromAngleDef = &PF_GetFloatingPointValueFromAngleDef;
  });
  b.Suite(kDRAWBOT_PathSuite).Version<DRAWBOT_PathSuite1, 6>(1, &SuiteNoOp, [](auto& t) {
    t.suite.MoveTo = &DrawbotSuite::MoveTo;
    t.suite.LineTo = &DrawbotSuite::LineTo;
    t.suite.AddRect = &DrawbotSuite::AddRect;
  });
  b.Suite(kPFWorldSuite).Version<PF_WorldSuite2, 3>(2, &PFNotSupported, [](auto& t) {
    t.suite.PF_NewWorld = &PF_NewWorld;
    t.suite.PF_DisposeWorld = &DisposeWorldCallback;
    t.suite.PF_GetPixelFormat = &PF_GetPixelFormat;
  });
  b.Suite(kPFColorParamSuite).Version<PF_ColorParamSuite1, 1>(1, &PFNotSupported, [](auto& t) {
    t.suite.PF_GetFloatingPointColorFromColorDef = &PF_GetFloatingPointColorFromColorDef;
  });
  b.Suite(kPFEffectUISuite).Version<PF_EffectUISuite1, 1>(1, &PFNotSupported, [](auto& t) {
    t.suite.PF_SetOptionsButtonName = &PF_SetOptionsButtonName;
  });
  b.Suite(kAEGPIterateSuite).Version<AEGP_IterateSuite1, 2>(1, &SuiteNotImplemented, [](auto& t) {
    t.Set(1, &AEGP_GetNumThreads);
    t.Set(2, &AEGP_IterateGeneric);
  });
  b.Suite(kAEGPProjSuite)
      .Version<AEGP_ProjSuite9, 14>(9, &SuiteNotImplemented, [](auto& t) { FillProj(t, false); })
      .Version<AEGP_ProjSuite8, 14>(8, &SuiteNotImplemented, [](auto& t) { FillProj(t, true); });
  b.Suite(kAEGPKeyframeSuite).Version<AEGP_KeyframeSuite4, 20>(4, &SuiteNotImplemented, [](auto& t) {
    t.Set(1, &AEGP_GetStreamNumKFs);
    t.Set(3, &AEGP_InsertKeyframe);
    t.Set(6, &AEGP_SetKeyframeValue);
    // Slots 17 and 20 answer as no-ops.
    t.Set({17, 20}, &SuiteNoOp);
  });
  b.Suite(kAEGPPersistentDataSuite)
      .Version<AEGP_PersistentDataSuite4, 22>(4, &SuiteNotImplemented, [](auto& t) { FillPersistentData(t, 4); })
      .Version<AEGP_PersistentDataSuite3, 18>(3, &SuiteNotImplemented, [](auto& t) { FillPersistentData(t, 3); });
  b.Suite(kAEGPCommandSuite).Version<AEGP_CommandSuite1, 8>(1, &SuiteNotImplemented, [](auto& t) {
    t.suite.AEGP_DoCommand = &AEGP_DoCommand;
  });
  b.Suite(kPFHelperSuite2).Version<PFHelperSuite2, 3>(2, &PFNotSupported, [](auto& t) {
    t.Set(2, &SuiteNoOp);
    t.suite.PF_GetCurrentTool = &WriteOneInt;
  });
  b.Suite(kPFSamplingFloatSuite).Version<PF_SamplingFloatSuite1, 3>(1, &PFNotSupported, [](auto& t) {
    t.suite.subpixel_sample_float = &SubpixelSampleFloat;
  });
  b.Suite(kAEGPFootageSuite).Version<AEGP_FootageSuite11, 21>(11, &SuiteNotImplemented, [](auto& t) {
    t.Set(1, &AEGP_GetMainFootageFromItem);
    t.Set(3, &AEGP_GetFootageNumFiles);
    t.Set(4, &AEGP_GetFootagePath);
    t.Set(5, &AEGP_GetFootageSignature);
    t.Set(6, &AEGP_NewFootage);
    t.Set(7, &ReturnSameHandle);
    t.Set(18, &AEGP_SetSolidFootageColor);
  });
  b.Suite(kAEGPLayerMaskSuite)
      .Version<AEGP_LayerMaskSuite7, 21>(7, &SuiteNotImplemented, FillLayerMask<AEGP_LayerMaskSuite7>)
      .Version<AEGP_LayerMaskSuite6, 19>(6, &SuiteNotImplemented, FillLayerMask<AEGP_LayerMaskSuite6>);
  b.Suite(kAEGPMaskOutlineSuite)
      .Version<AEGP_MaskOutlineSuite5, 12>(5, &SuiteNotImplemented, FillMaskOutline<AEGP_MaskOutlineSuite5>)
      .Version<AEGP_MaskOutlineSuite3, 7>(3, &SuiteNotImplemented, FillMaskOutline<AEGP_MaskOutlineSuite3>);
  // The memcpy copies sizeof the suite from the callbacks block, so that block must be at least as
  // large and laid out in the same order.
  b.Suite(kPFANSISuite).Version<PF_ANSISuite1, 19>(1, &PFNotSupported, [](auto& t) {
    // The same functions, in the same order, as the utility callbacks' block.
    std::memcpy(&t.suite, &AnsiCallbacks(), sizeof t.suite);
  });
  b.Suite(kAEGPTextLayerSuite).Version<AEGP_TextLayerSuite1, 4>(1, &SuiteNotImplemented, [](auto& t) {
    t.Set(1, &AEGP_GetNewTextOutlines);
    t.Set(2, &SuiteNoOp);
    t.Set(3, &AEGP_GetNumTextOutlines);
    t.Set(4, &AEGP_GetIndexedTextOutline);
  });
  b.Suite(kPFPathDataSuite).Version<PF_PathDataSuite1, 11>(1, &PFNotSupported, [](auto& t) {
    t.suite.PF_PathIsOpen = &PF_PathIsOpen;
    t.suite.PF_PathNumSegments = &PF_PathNumSegments;
    t.suite.PF_PathVertexInfo = &PF_PathVertexInfo;
  });
  b.Suite(kPFPathQuerySuite).Version<PF_PathQuerySuite1, 4>(1, &PFNotSupported, [](auto& t) {
    t.Set(1, &WriteZeroInt);
    t.suite.PF_PathInfo = &PF_PathInfo;
    t.suite.PF_CheckoutPath = &PF_CheckoutPath;
  });
  // Effects ask for version 1: the same functions.
  b.Suite(kPFHandleSuite)
      .Version<PF_HandleSuite2, 6>(2, &PFNotSupported, FillHandles<PF_HandleSuite2>)
      .Version<PF_HandleSuite1, 6>(1, &PFNotSupported, FillHandles<PF_HandleSuite1>);
  b.Suite(kPFIterate8Suite).Version<PF_Iterate8Suite1, 5>(1, &PFNotSupported,
                                                          [](auto& t) { FillIterate(t, &IterateSuite8); });
  b.Suite(kPFIterate16Suite).Version<PF_Iterate16Suite1, 3>(1, &PFNotSupported,
                                                            [](auto& t) { FillIterate(t, &IterateSuite16); });
  // The name effects ask for; only these two spellings are served.
  b.Suite(kPFIterate16SuiteLower).Version<PF_Iterate16Suite1, 3>(1, &PFNotSupported,
                                                                 [](auto& t) { FillIterate(t, &IterateSuite16); });
  // Served under its published name: the 8-bit name twice left it unreachable.
  b.Suite(kPFIterateFloatSuite)
      .Version<PF_IterateFloatSuite1, 3>(1, &PFNotSupported, [](auto& t) { FillIterate(t, &IterateSuiteFloat); });
  // Every slot of both versions is a no-op.
  b.Suite(kPFAdvAppSuite)
      .Version<PF_AdvAppSuite1, 10>(1, &SuiteNoOp)
      .Version<PF_AdvAppSuite2, 10>(2, &SuiteNoOp);
  b.Suite(kPFWorldTransformSuite).Version<PF_WorldTransformSuite1, 7>(1, &PFNotSupported, [](auto& t) {
    t.suite.copy_hq = &CopyWorldHQ;
  });
  // Only slot 1 is served; the rest keep AEGPNotYetServed.
  b.Suite(kAEGPKVSuite).Version<AEGP_KVSuite1, 1>(1, &AEGPNotYetServed, [](auto& t) { t.Set(1, &PluginMessageBox); });
  // Slots 1 to 5 of the 8 are served; slots 6 to 8 keep the filler.
  b.Suite(kAEGPMemorySuite).Version<AEGP_MemorySuite1, 8>(1, &SuiteNotImplemented, [](auto& t) {
    t.Set(1, &AEGP_NewMemHandle);
    t.Set(2, &AEGP_FreeMemHandle);
    t.Set(3, &AEGP_LockMemHandle);
    t.Set(4, &AEGP_UnlockMemHandle);
    t.Set(5, &AEGP_GetMemHandleSize);
  });
  return s;
}

}  // namespace

// The function-local static is initialised on the first call; C++ makes other threads wait for
// that initialisation to finish.
const std::vector<ServedSuite>& ServedSuites() {
  // Built once, before any table is handed out: readers never see a table
  // being written. Never destroyed: a plug-in's set-down at exit may still
  // acquire suites and call through tables it kept.
  static const std::vector<ServedSuite>* suites = new std::vector<ServedSuite>(BuildSuites());
  return *suites;
}

// Either pointer null counts as no match (0); otherwise the names must match exactly, case
// included.
SPBoolean IsEqualSuiteName(const char* first, const char* second) {
  if (first == nullptr || second == nullptr) return 0;
  return std::strcmp(first, second) == 0 ? 1 : 0;
}

// With a null name or output, nothing is written. The first call here builds every table, inside
// the try.
SPErr AcquireSuite(const char* name, int32_t version, const void** suite) {
  if (name == nullptr || suite == nullptr) return kSuiteNotImplemented;
  try {
    for (const ServedSuite& served : ServedSuites()) {
      // Only the first suite with a matching name is consulted, because every path inside returns.
      if (!IsEqualSuiteName(name, served.name)) continue;
      for (const ServedSuiteVersion& v : served.versions) {
        if (v.version != version) continue;
        *suite = v.table;
        return kSPNoError;
      }
      // A refused version must not look like success: the plug-in would
      // call through whatever its pointer held.
      return kSuiteNotImplemented;
    }
  } catch (...) {
    // Only building the tables can throw (out of memory).
  }
  // Reached for a name no suite matches, or after a build failure; *suite is left as it was.
  return kSuiteNotImplemented;
}

}  // namespace kavo::pendrel
