// Speaks the host protocol of both shells: the desktop window's script messages and browser
// mode's HTTP commands with server-sent events. On load it asks for the starting spot (a command
// round trip), then asks for the size estimate of that spot without its board, which the host
// refuses with events ("post_flop_tree_size_estimated", "error_callback", "error_detail"): the
// event channel at work, with nothing built or solved.
(function () {
  'use strict';
  var desktop = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kestrune;
  var params = new URLSearchParams(window.location.search);
  var token = params.get('token') || sessionStorage.getItem('kestrune-token');
  if (params.get('token')) sessionStorage.setItem('kestrune-token', params.get('token'));

  function invoke(command, args) {
    if (desktop) {
      return desktop.postMessage(JSON.stringify({command: command, args: args || {}})).then(JSON.parse);
    }
    if (!token) return Promise.reject(new Error('no host: open the URL the server printed'));
    return fetch('api/command/' + command, {
      method: 'POST',
      headers: {'Content-Type': 'application/json', 'X-Kestrune-Token': token},
      body: JSON.stringify(args || {})
    }).then(function (r) { return r.json(); }).then(function (answer) {
      if ('error' in answer) throw new Error(answer.error);
      return answer.value;
    });
  }

  function show(id, state, text) {
    var tile = document.getElementById(id);
    tile.className = 'tile ' + state;
    document.getElementById(id + '-text').textContent = text;
  }

  var received = 0;
  function onEvent(name, payload) {
    received += 1;
    show('event', 'ok', received + ' received, last: ' + name + ' ' + JSON.stringify(payload));
    var item = document.createElement('li');
    item.textContent = name + ' ' + JSON.stringify(payload);
    document.getElementById('log').appendChild(item);
  }

  var eventsOpen;
  var eventsReady = new Promise(function (resolve) { eventsOpen = resolve; });
  if (desktop) {
    eventsOpen();
    window.addEventListener('kestrune-event', function (e) { onEvent(e.detail.event, e.detail.payload); });
  } else if (token) {
    var source = new EventSource('api/events?token=' + encodeURIComponent(token));
    source.addEventListener('open', function () { eventsOpen(); });
    ['solver_iteration_complete', 'solver_exited', 'error_callback', 'error_detail', 'post_flop_tree_size_estimated',
     'update_download'].forEach(function (name) {
      source.addEventListener(name, function (e) { onEvent(name, JSON.parse(e.data)); });
    });
  }
  document.getElementById('bridge').textContent = desktop ? 'desktop window' : (token ? 'browser mode' : 'no host');

  var spot = null;
  function ask() {
    return invoke('get_starting_params').then(function (answer) {
      if (!answer || typeof answer.startingPot !== 'number') throw new Error('unexpected answer ' + JSON.stringify(answer));
      spot = answer;
      show('command', 'ok', 'startingPot ' + spot.startingPot + ', effectiveStack ' + spot.effectiveStack +
           ', board ' + JSON.stringify(spot.board));
    }).catch(function (e) { show('command', 'failed', String(e && e.message || e)); });
  }
  function provoke() {
    if (!spot) return Promise.resolve();
    var boardless = Object.assign({}, spot, {board: []});
    return invoke('estimate_post_flop_tree_size', {payload: boardless})
      .catch(function (e) { show('event', 'failed', String(e && e.message || e)); });
  }
  document.getElementById('ask').addEventListener('click', ask);
  document.getElementById('provoke').addEventListener('click', provoke);
  ask().then(function () { return eventsReady; }).then(provoke);
})();
