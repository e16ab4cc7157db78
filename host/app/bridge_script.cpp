#include "host/app/bridge_script.h"

#include <nlohmann/json.hpp>

namespace kestrel::host {

namespace {

// Answers arrive as a JSON text {"ok":true,"value":…} or {"ok":false,"error":"…"},
// so a failure always rejects with exactly the host's error text.
constexpr std::string_view kBridge = R"JS((() => {
  if (location.protocol !== 'kestrel:' || location.host !== 'app') return;
  const token = __TOKEN__;
  const channel = window.webkit.messageHandlers.__HANDLER__;
  const listeners = new Map();
  let nextHandler = 1;

  async function invoke(cmd, args) {
    let answer;
    try {
      const text = await channel.postMessage(
        JSON.stringify({ token, cmd: String(cmd), args: args === undefined ? {} : args }));
      answer = JSON.parse(text);
    } catch (e) {
      throw String(e && e.message ? e.message : e);
    }
    if (!answer.ok) throw String(answer.error);
    return answer.value;
  }

  async function listen(event, handler) {
    const id = await invoke('plugin:event|listen',
      { event: String(event), target: { kind: 'Any' }, handler: nextHandler++ });
    listeners.set(id, { event: String(event), handler });
    return id;
  }

  async function unlisten(event, id) {
    listeners.delete(id);
    await invoke('plugin:event|unlisten', { event: String(event), eventId: id });
  }

  function dispatch(event, payload) {
    for (const entry of [...listeners.values()]) {
      if (entry.event !== event) continue;
      try {
        entry.handler(payload);
      } catch (e) {
        console.error('[bridge] event handler failed', event, e);
      }
    }
  }

  const fixed = (value) => ({ value, writable: false, configurable: false, enumerable: false });
  Object.defineProperty(window, '__KESTREL_IPC__',
    fixed(Object.freeze({ desktop: true, invoke, listen, unlisten })));
  Object.defineProperty(window, '__DISPATCHER__', fixed(dispatch));
})();
)JS";

constexpr std::string_view kLinkClicks = R"JS((() => {
  if (location.protocol !== 'kestrel:' || location.host !== 'app') return;
  const outside = /^(https?:\/\/|mailto:|tel:)/;
  document.addEventListener('click', (event) => {
    const start = event.target instanceof Element ? event.target : null;
    const link = start && start.closest('a[href]');
    if (!link || link.target !== '_blank' || !outside.test(link.href)) return;
    event.preventDefault();
    window.__KESTREL_IPC__.invoke('plugin:shell|open', { path: link.href })
      .catch((e) => console.error('[shell] open failed', e));
  }, true);
})();
)JS";

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

}  // namespace

std::string bridgeScript(std::string_view token) {
  std::string script(kBridge);
  replaceAll(script, "__TOKEN__", nlohmann::json(std::string(token)).dump());
  replaceAll(script, "__HANDLER__", kBridgeHandler);
  replaceAll(script, "__DISPATCHER__", kEventDispatcher);
  return script;
}

std::string_view linkClickScript() {
  return kLinkClicks;
}

}  // namespace kestrel::host
