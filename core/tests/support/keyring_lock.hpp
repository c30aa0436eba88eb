#pragma once
// Locking and unlocking the default collection of the test keyring (the session of keyring-session.sh), as a
// desktop does when the session locks. Unlocking uses the wrapper's password and the keyring daemon's own
// interface for it, so no prompt is involved.

#include <string>

namespace tess::test {

// Empty when it worked, else the D-Bus error's text.
std::string lock_default_keyring();
std::string unlock_default_keyring();

}  // namespace tess::test
