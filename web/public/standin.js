// Shared script of the stand-in pages: shows the window's name and lets a
// person (or a test) call commands and listen to events through the bridge.
(function () {
  'use strict';
  var bridge = window.__vormilex__;
  var log = [];
  function show(line) {
    log.push(line);
    var el = document.getElementById('log');
    if (el) {
      var li = document.createElement('li');
      li.textContent = line;
      el.appendChild(li);
    }
  }
  window.vxStandin = {
    log: log,
    call: function (name, args) {
      if (!bridge) return Promise.reject('no bridge');
      return bridge.invoke(name, args || {}).then(
        function (value) { show('ok ' + name + ' ' + JSON.stringify(value)); return value; },
        function (error) { show('error ' + name + ' ' + JSON.stringify(error)); throw error; });
    },
    listen: function (name) {
      if (!bridge) return Promise.reject('no bridge');
      return bridge.listen(name, function (e) { show('event ' + e.event + ' ' + e.payload); });
    }
  };
  document.addEventListener('DOMContentLoaded', function () {
    var label = bridge ? bridge.label : '(no bridge)';
    document.getElementById('label').textContent = label;
    // Like the real pages, each stand-in says through the log that it showed.
    if (bridge) {
      bridge.invoke('loggerfront', {options: {
        message: 'page shown', level: 'Info', object: {page: document.body.dataset.page || ''},
        timestamp: null, file: 'standin.js', lineno: 1, is_prod: true, is_console: true
      }}).catch(function () {});
    }
    document.title = document.title + ' - ' + label;
    var form = document.getElementById('call');
    form.addEventListener('submit', function (ev) {
      ev.preventDefault();
      var args = {};
      try { args = JSON.parse(form.elements.args.value || '{}'); } catch (e) { show('bad args'); return; }
      window.vxStandin.call(form.elements.cmd.value, args).catch(function () {});
    });
  });
})();
