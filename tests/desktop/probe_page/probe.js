// Exercises the desktop bridge's platform commands: check i is a 40 x 40 square at x = 20 + 60 i,
// y = 20, turning green when the answer is the expected one and red otherwise.
(function () {
  'use strict';
  var bridge = window.webkit.messageHandlers.kestrune;
  function call(command, args) {
    return bridge.postMessage(JSON.stringify({command: command, args: args || {}})).then(JSON.parse);
  }
  function raw(message) { return bridge.postMessage(message); }
  var resolves = function (expected) { return function (v) { return JSON.stringify(v) === JSON.stringify(expected); }; };
  var checks = [
    ['platform_os', function () { return call('platform_os'); }, resolves('linux')],
    ['platform_app_version', function () { return call('platform_app_version'); }, resolves('4.0.0')],
    ['platform_window_is_maximized', function () { return call('platform_window_is_maximized'); }, resolves(false)],
    ['platform_update_check without a feed', function () { return call('platform_update_check'); }, resolves(null)],
    ['platform_keep_awake_stop with nothing held', function () { return call('platform_keep_awake_stop'); }, resolves(false)],
    ['host command through the same channel', function () { return call('get_solver_exited'); }, resolves(true)],
    ['platform_open_url refuses file:', function () { return call('platform_open_url', {url: 'file:///etc/passwd'}); }, 'rejects'],
    ['platform_open_url refuses javascript:', function () { return call('platform_open_url', {url: 'javascript:alert(1)'}); }, 'rejects'],
    ['platform_dialog refuses unknown buttons', function () { return call('platform_dialog', {message: 'x', buttons: 'maybe'}); }, 'rejects'],
    ['unknown platform command', function () { return call('platform_format_disk'); }, 'rejects'],
    ['unknown host command', function () { return call('format_disk'); }, 'rejects'],
    ['message that is not JSON', function () { return raw('not json'); }, 'rejects'],
    ['message that is not a string', function () { return raw({command: 'platform_os'}); }, 'rejects'],
    ['platform_update_install without an offer', function () { return call('platform_update_install'); }, 'rejects'],
    // Closed by the test through the window manager protocol: an Ok/Cancel box closed is "not Ok".
    ['platform_dialog closed', function () {
      return call('platform_dialog', {message: 'Probe question', title: 'Probe dialog', buttons: 'okCancel'});
    }, resolves(false)],
    // Also closed by the test: a cancelled save answers null.
    ['platform_save_file cancelled', function () {
      return call('platform_save_file', {suggestedName: 'probe.csv', contents: 'a,b\n', mimeType: 'text/csv'});
    }, resolves(null)],
    ['platform_save_file without contents', function () { return call('platform_save_file', {suggestedName: 'x'}); }, 'rejects'],
    // Both closed by the test: a cancelled chooser answers null.
    ['platform_choose_open_file cancelled', function () {
      return call('platform_choose_open_file', {title: 'Probe open', filterName: 'Kestrune solutions', pattern: '*.kestrune'});
    }, resolves(null)],
    ['platform_choose_save_path cancelled', function () {
      return call('platform_choose_save_path', {title: 'Probe save', suggestedName: 'probe.kestrune', filterName: 'Kestrune solutions', pattern: '*.kestrune'});
    }, resolves(null)],
    ['platform_choose_open_file without a pattern', function () {
      return call('platform_choose_open_file', {title: 'x', filterName: 'Kestrune solutions'});
    }, 'rejects'],
    ['platform_choose_save_path with a name that is not text', function () {
      return call('platform_choose_save_path', {suggestedName: 7, filterName: 'Kestrune solutions', pattern: '*.kestrune'});
    }, 'rejects']
  ];
  checks.forEach(function (check, i) {
    var square = document.createElement('div');
    square.className = 'check';
    square.style.left = (20 + 60 * i) + 'px';
    square.title = check[0];
    document.body.appendChild(square);
    var mark = function (ok) { square.className = 'check ' + (ok ? 'pass' : 'fail'); };
    check[1]().then(function (value) {
      mark(check[2] !== 'rejects' && check[2](value));
    }, function (error) {
      mark(check[2] === 'rejects' && typeof (error && error.message) === 'string' && error.message.length > 0);
    });
  });
})();
