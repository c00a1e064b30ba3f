/*
 * Builds the JavaScript that gives a page its bridge object: the fixed script body wrapped in a
 * function that supplies the window's label. Calls from the page go out as JSON texts through the
 * WebKit message handler, and each promise settles by the answer's "ok" field, so a refusal
 * arrives as a rejection. Events take the other way: dispatch walks a copy of the listener list,
 * so a listener may unsubscribe while it runs, and a throwing listener does not stop the others.
 * The body does nothing when the bridge object already exists or the message handler is absent.
 */
#include "platform/shell/linux/bridge_script.hpp"

#include <nlohmann/json.hpp>

#include "base/errors/json_text.hpp"

namespace vx::shell::linux_shell {

namespace {

// Messages to the native side are JSON texts:
//   {"kind":"invoke","cmd":name,"args":{...}} -> {"ok":bool,"value":any}
//   {"kind":"emit","event":name,"payload":text} -> {"ok":bool,"value":any}
//   {"kind":"violation","directive":text,"blocked":text}: the page's policy
//   blocked a load or a script, for the log.
// Events come back through __dispatch(event, payload), called natively with
// the two texts as function arguments (never spliced into script text).
constexpr const char* kBody = R"JS(
(function () {
  'use strict';
  if (window.__vormilex__) return;
  var handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.vormilex;
  if (!handler) return;
  var post = handler.postMessage.bind(handler);
  var listeners = new Map();
  var nextId = 1;
  function send(message) {
    return post(JSON.stringify(message)).then(function (text) {
      var answer = JSON.parse(text);
      if (answer.ok) return answer.value;
      throw answer.value;
    });
  }
  function invoke(cmd, args) {
    if (typeof cmd !== 'string') return Promise.reject('command name must be a string');
    if (args === undefined || args === null) args = {};
    return send({kind: 'invoke', cmd: cmd, args: args});
  }
  function listen(event, handler) {
    if (typeof event !== 'string' || typeof handler !== 'function') {
      return Promise.reject('listen needs an event name and a function');
    }
    var id = nextId++;
    var set = listeners.get(event);
    if (!set) { set = new Map(); listeners.set(event, set); }
    set.set(id, handler);
    return Promise.resolve(function unlisten() {
      var s = listeners.get(event);
      if (s) { s.delete(id); if (s.size === 0) listeners.delete(event); }
    });
  }
  function emit(event, payload) {
    return send({kind: 'emit', event: String(event),
                 payload: payload === undefined || payload === null ? '' : String(payload)});
  }
  function dispatch(event, payload) {
    var set = listeners.get(event);
    if (!set) return 0;
    var count = 0;
    Array.from(set.entries()).forEach(function (entry) {
      count++;
      try { entry[1]({event: event, id: entry[0], payload: payload}); }
      catch (e) { setTimeout(function () { throw e; }); }
    });
    return count;
  }
  document.addEventListener('securitypolicyviolation', function (e) {
    var blocked = String(e.blockedURI || '');
    var colon = blocked.indexOf(':');
    send({kind: 'violation', directive: String(e.effectiveDirective || e.violatedDirective || ''),
          blocked: colon > 0 ? blocked.slice(0, colon) : blocked}).catch(function () {});
  }, true);
  var api = {label: LABEL, os: 'linux', invoke: invoke, listen: listen, emit: emit,
             __dispatch: dispatch};
  Object.freeze(api);
  Object.defineProperty(window, '__vormilex__', {value: api, writable: false,
                                                 configurable: false, enumerable: false});
})();
)JS";

}  // namespace

std::string bridge_script(const std::string& label) {
  // The label goes in as a JSON string, which is also a JavaScript string literal, quotes
  // included. A label of a"b becomes "a\"b" in the script, so no character of it can end the
  // literal and be read as code.
  std::string label_json = vx::compact_json(nlohmann::json(label));
  // The body uses LABEL as a free variable, so the declaration has to stand before it in the same
  // function. The outer function keeps the name out of the page's globals.
  return "(function(){var LABEL=" + label_json + ";" + std::string(kBody) + "})();";
}

}  // namespace vx::shell::linux_shell
