// The shell's global script interface. Runs at document start, before the page's own script.
(() => {
  'use strict';
  if (window.__TARVO_SHELL__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tarvoInvoke;
  if (!channel) return;
  // Bound now, so a page that later replaces window.webkit cannot redirect the channel.
  const post = channel.postMessage.bind(channel);

  const errorText = (error) => (error && typeof error.message === 'string' ? error.message : String(error));

  // Resolves with the command's JSON answer; rejects with its error text (always a string).
  function invoke(name, args = {}) {
    return new Promise((resolve, reject) => {
      let argsText;
      try {
        argsText = JSON.stringify(args === undefined ? {} : args) ?? 'null';
      } catch (error) {
        reject(errorText(error));
        return;
      }
      post({ name: String(name), args: argsText }).then(
        (reply) => {
          let answer;
          try {
            answer = JSON.parse(reply);
          } catch (error) {
            reject(errorText(error));
            return;
          }
          if (answer && answer.ok === true) resolve(answer.value);
          else reject(answer && typeof answer.error === 'string' ? answer.error : String(answer && answer.error));
        },
        (error) => reject(errorText(error)),
      );
    });
  }

  function convertFileSrc(path, protocol = 'asset') {
    return `${protocol}://localhost/${encodeURIComponent(path)}`;
  }

  // Event handlers live here; the native side only knows their callback numbers.
  const handlers = new Map();
  const callbackOfListener = new Map();
  let nextCallback = 1;

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('handler must be a function');
    const callback = nextCallback++;
    handlers.set(callback, handler);
    return invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler: callback }).then(
      (id) => {
        callbackOfListener.set(id, callback);
        return id;
      },
      (error) => {
        handlers.delete(callback);
        throw error;
      },
    );
  }

  function unlisten(id) {
    const callback = callbackOfListener.get(id);
    callbackOfListener.delete(id);
    if (callback !== undefined) handlers.delete(callback);
    return invoke('plugin:event|unlisten', { eventId: id });
  }

  const emit = (event, payload) => invoke('plugin:event|emit', { event, payload });
  const emitTo = (target, event, payload) => invoke('plugin:event|emit_to', { target, event, payload });

  // Called by the native side, on the page's script thread, once per delivered event.
  Object.defineProperty(window, '__TARVO_SHELL_EVENT__', {
    value: (callback, event) => {
      const handler = handlers.get(callback);
      if (handler) handler(event);
    },
  });

  window.__TARVO_SHELL__ = {
    core: { invoke, convertFileSrc },
    event: { listen, unlisten, emit, emitTo },
    ipc: { invoke },
  };
})();
