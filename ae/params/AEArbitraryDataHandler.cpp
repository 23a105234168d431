/*
 * Serves the project's value operations for one arbitrary-data parameter by asking the plug-in.
 * Each method builds a zeroed PF_ArbParamsExtra through Extra, fills the union member of its
 * selector, points the plug-in at a local result, and passes it on with Send. Send's error is
 * never checked, so a result the plug-in does not write keeps its starting value: a null handle,
 * unequal, or empty text. Once Detach clears the file, Send returns an error without calling
 * anything.
 */
#include "ae/params/AEArbitraryDataHandler.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ae/plugin/AEPluginFile.h"
#include "siblings/project/xml/XmlByteArray.h"

namespace kavo::pendrel {
namespace {

constexpr char kBase64Prefix[] = "Base64:";

PF_ArbitraryH AsHandle(void* data) { return static_cast<PF_ArbitraryH>(data); }

// Room for `size` bytes and a terminating zero, or nothing when the plug-in
// asks for more than the host takes or the memory is not there.
bool Reserve(std::vector<char>& buffer, A_u_long size) {
  // The cap is 64 MiB; checking it before adding one keeps size + 1 from wrapping and refuses huge
  // requests without allocating.
  if (size > AEArbitraryDataHandler::kMaxTextBytes) return false;
  try {
    buffer.assign(static_cast<size_t>(size) + 1, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

PF_ArbParamsExtra AEArbitraryDataHandler::Extra(PF_FunctionSelector which) const {
  PF_ArbParamsExtra extra;
  // Zeroed so every field and union member not set below reaches the plug-in as 0.
  std::memset(&extra, 0, sizeof extra);
  extra.which_function = which;
  extra.id = id_;
  extra.padding = pad_;
  return extra;
}

PF_Err AEArbitraryDataHandler::Send(PF_ArbParamsExtra& extra) const {
  AEPluginFile* file = file_.load();
  return file != nullptr ? file->ArbDataCallback(&extra) : PF_Err_INTERNAL_STRUCT_DAMAGED;
}

void* AEArbitraryDataHandler::CreateDefault() {
  PF_ArbitraryH made = nullptr;
  PF_ArbParamsExtra extra = Extra(PF_Arbitrary_NEW_FUNC);
  extra.u.new_func_params.refconPV = refcon_;
  extra.u.new_func_params.arbPH = &made;
  Send(extra);
  return made;
}

void* AEArbitraryDataHandler::Copy(void* data) {
  PF_ArbitraryH copy = nullptr;
  PF_ArbParamsExtra extra = Extra(PF_Arbitrary_COPY_FUNC);
  extra.u.copy_func_params.src_arbH = AsHandle(data);
  extra.u.copy_func_params.dst_arbPH = &copy;
  Send(extra);
  return copy;
}

void* AEArbitraryDataHandler::Interpolate(void* a, void* b, float t) {
  PF_ArbitraryH result = nullptr;
  PF_ArbParamsExtra extra = Extra(PF_Arbitrary_INTERP_FUNC);
  extra.u.interp_func_params.refconPV = refcon_;
  extra.u.interp_func_params.left_arbH = AsHandle(a);
  extra.u.interp_func_params.right_arbH = AsHandle(b);
  extra.u.interp_func_params.tF = static_cast<double>(t);
  extra.u.interp_func_params.interpPH = &result;
  Send(extra);
  return result;
}

bool AEArbitraryDataHandler::Equal(void* a, void* b) {
  // Starts unequal, so a plug-in that fails or never answers makes the values differ.
  PF_ArbCompareResult result = PF_ArbCompare_NOT_EQUAL;
  PF_ArbParamsExtra extra = Extra(PF_Arbitrary_COMPARE_FUNC);
  extra.u.compare_func_params.a_arbH = AsHandle(a);
  extra.u.compare_func_params.b_arbH = AsHandle(b);
  extra.u.compare_func_params.compareP = &result;
  Send(extra);
  return result == PF_ArbCompare_EQUAL;
}

void AEArbitraryDataHandler::Dispose(void*& data) {
  PF_ArbParamsExtra extra = Extra(PF_Arbitrary_DISPOSE_FUNC);
  extra.u.dispose_func_params.arbH = AsHandle(data);
  Send(extra);
  // Cleared whether or not the plug-in disposed of it, so the caller's variable no longer names
  // the handle.
  data = nullptr;
}

project::XmlString AEArbitraryDataHandler::ToText(void* data) {
  A_u_long printSize = 0;
  PF_ArbParamsExtra extra = Extra(PF_Arbitrary_PRINT_SIZE_FUNC);
  extra.u.print_size_func_params.print_flags = PF_ArbPrint_ABBREVIATED;
  extra.u.print_size_func_params.arbH = AsHandle(data);
  extra.u.print_size_func_params.print_sizePLu = &printSize;
  Send(extra);
  std::vector<char> buffer;
  // A non-zero print size wins: for 12 the buffer holds 13 zeros, the plug-in may write up to 12,
  // and the last stays a terminator. A size over the cap gives empty text without trying to
  // flatten.
  if (printSize != 0) {
    if (!Reserve(buffer, printSize)) return project::XmlString();
    extra = Extra(PF_Arbitrary_PRINT_FUNC);
    extra.u.print_func_params.print_flags = PF_ArbPrint_ABBREVIATED;
    extra.u.print_func_params.arbH = AsHandle(data);
    extra.u.print_func_params.print_sizeLu = printSize;
    extra.u.print_func_params.print_bufferPC = buffer.data();
    Send(extra);
    // Forced in case the plug-in wrote all printSize bytes; the string ends at the first zero, so
    // shorter text is fine.
    buffer[printSize] = 0;
    return project::XmlString(std::string(buffer.data()));
  }

  A_u_long flatSize = 0;
  extra = Extra(PF_Arbitrary_FLAT_SIZE_FUNC);
  extra.u.flat_size_func_params.arbH = AsHandle(data);
  extra.u.flat_size_func_params.flat_data_sizePLu = &flatSize;
  Send(extra);
  // No flat size either: the value has no text form and ToText gives empty text.
  if (flatSize == 0 || !Reserve(buffer, flatSize)) return project::XmlString();
  extra = Extra(PF_Arbitrary_FLATTEN_FUNC);
  extra.u.flatten_func_params.arbH = AsHandle(data);
  extra.u.flatten_func_params.buf_sizeLu = flatSize;
  extra.u.flatten_func_params.flat_dataPV = buffer.data();
  Send(extra);
  // Exactly flatSize bytes are encoded; the extra terminator byte is left out.
  const project::XmlByteArray bytes(buffer.data(), flatSize);
  return project::XmlString(kBase64Prefix + bytes.ToXmlString().ToStdString());
}

void* AEArbitraryDataHandler::FromText(const project::XmlString& text) {
  const std::string& utf8 = text.ToStdString();
  PF_ArbitraryH made = nullptr;
  // 7, the prefix without its terminator; shorter input simply fails the compare.
  const size_t prefix = sizeof kBase64Prefix - 1;
  if (utf8.compare(0, prefix, kBase64Prefix) == 0) {
    const project::XmlByteArray bytes{project::XmlString(utf8.substr(prefix))};
    // Text with the prefix is never scanned: undecodable or oversize bytes give no value.
    if (!bytes.IsValid() || bytes.Size() > kMaxTextBytes) return nullptr;
    PF_ArbParamsExtra extra = Extra(PF_Arbitrary_UNFLATTEN_FUNC);
    extra.u.unflatten_func_params.buf_sizeLu = static_cast<A_u_long>(bytes.Size());
    extra.u.unflatten_func_params.flat_dataPV = bytes.Data();
    extra.u.unflatten_func_params.arbPH = &made;
    Send(extra);
    return made;
  }
  // Below the cap so size + 1 stays within it; bytes_to_scan counts the terminating zero, 5 for
  // the text "ab12".
  if (utf8.size() >= kMaxTextBytes) return nullptr;
  PF_ArbParamsExtra extra = Extra(PF_Arbitrary_SCAN_FUNC);
  extra.u.scan_func_params.refconPV = refcon_;
  extra.u.scan_func_params.bufPC = utf8.c_str();
  extra.u.scan_func_params.bytes_to_scanLu = static_cast<A_u_long>(utf8.size() + 1);
  extra.u.scan_func_params.arbPH = &made;
  Send(extra);
  return made;
}

}  // namespace kavo::pendrel
