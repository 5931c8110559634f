#pragma once
// The sandbox every test binary runs in.
#include <string>

namespace glarvex_test {

// The temporary folder made for this test binary; HOME points at "<it>/home" and the
// system root at "<it>/root". The home folder holds Desktop, Documents, Downloads, Music,
// Pictures and Videos, named in its .config/user-dirs.dirs.
const std::string& SandboxFolder();

// Unsets the XDG variables that move the user's and the system's data folders, so the
// folders follow HOME and the system root alone.
void ClearFolderVariables();

// Creates the sandbox and points HOME and the system root into it (the XDG variables
// cleared). Called by the test main before anything else; safe to call again.
void EnterSandbox();

// Removes the sandbox folder and everything in it.
void LeaveSandbox();

}  // namespace glarvex_test
