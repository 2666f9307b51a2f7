// What long-running model code asks of the application around it.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Lets the application handle its pending events once (repaints, a Cancel click).
// Device operations call it after every cell. Without a handler it does nothing.
void ProcessMessages();
void SetProcessMessagesHandler(std::function<void()> handler);

// Runs work on the UI thread and waits for it: worker threads (a script run, the
// instruments) never touch a window themselves. Without a handler (command line, tests)
// the work runs on the calling thread, which is then the only one using those models.
void RunOnUiThread(const std::function<void()>& work);
// The GUI installs a handler that runs work directly when called on the UI thread and
// otherwise posts it there and blocks until it has run.
void SetUiThreadInvoker(std::function<void(const std::function<void()>&)> invoker);

// Runs before a loop that holds the UI thread until the adapter's stop button (an
// emulator, a capture): the simulated bench puts the master or source the user chose on
// its inputs then. `device` names what is emulated ("" for a capture). Without a handler
// it does nothing.
void BeforeStopButtonRun(const std::string& device);
void SetStopButtonRunHandler(std::function<void(const std::string&)> handler);

}  // namespace platform
