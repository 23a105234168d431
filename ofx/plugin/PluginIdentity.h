#pragma once
// How an OpenFX plug-in appears in the application: its identifiers, the
// older identifiers it answers for, and its names, keywords and category
// path, made from what the plug-in describes. Projects store the
// identifiers: the formula never changes.
#include <string>
#include <vector>

#include "foundation/zytl/ZyID.h"

namespace kavo::pendrel::OFX {

// The SHA-1 of "IDENTIFIER MAJOR 0" (transition) or "IDENTIFIER MAJOR 1"
// (effect) folded into a ZyID.
zytl::ZyID PluginZyID(const std::string& identifier, unsigned int major, bool transition);

// The planar tracker built for this host keeps answering for the ten major
// versions before its own.
extern const char* const kPlanarTrackerIdentifier;
std::vector<zytl::ZyID> PluginAliases(const std::string& identifier, unsigned int major);

// The first non-empty of label, long label and short label (UTF-8).
std::wstring DisplayNameFrom(const std::string& label, const std::string& longLabel, const std::string& shortLabel);

// The plug-in's keywords, " ofx", and the vendor part of a reverse domain
// identifier when it reads as a name (longer than 3 characters, no "_").
std::wstring KeywordsFrom(const std::string& keywords, const std::string& identifier);

// The grouping without leading spaces, "/" and "\" turned into "|";
// "Hidden" for a superseded plug-in.
std::wstring CategoryPathFrom(const std::string& grouping, bool superseded);

// Whether the identifier may name a file inside the bundle: no "/", "\" or
// "..", not empty, no control bytes.
bool IsSafeFileIdentifier(const std::string& identifier);

}  // namespace kavo::pendrel::OFX
