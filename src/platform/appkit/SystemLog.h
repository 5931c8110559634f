#pragma once
// The system log: lines for whoever reads the process's diagnostics, never shown to the
// user. Without a hook a line goes to stderr; tests install one to read the lines.
//
// Threads: [any-thread].

namespace appkit {

// text is UTF-8; a null text writes nothing.
void SystemLog(const char* text);

using SystemLogHook = void (*)(const char* text);
// Installs a hook; nullptr restores stderr. Returns the old hook.
SystemLogHook SetSystemLogHook(SystemLogHook hook);

}  // namespace appkit
