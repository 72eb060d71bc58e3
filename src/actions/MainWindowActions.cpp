#include "actions/MainWindowActions.h"

namespace kv::actions {

MainWindowActions::MainWindowActions(ui::Form1& form, monitor::MainWindowState& state,
                                     monitor::ProgramValues& values,
                                     platform::ProcessControl& processControl,
                                     platform::UrlOpener& urlOpener,
                                     platform::MessageBoxService& messages, probe::Pinger& pinger,
                                     std::function<void()> quitProgram)
    : selection_(form, state, values),
      kill_(form, state, processControl, messages),
      web_(form, state, values, urlOpener, messages),
      target_(form, values, pinger, messages),
      windows_(form, state, values, pinger, messages, std::move(quitProgram)) {}

}  // namespace kv::actions
