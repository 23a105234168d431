#pragma once
#include <string>

namespace kavo::platform {

// The user's home folder: $HOME, else the password database's entry for this
// user (services often run without HOME). Empty when neither gives one.
std::string HomeFolder();

}  // namespace kavo::platform
