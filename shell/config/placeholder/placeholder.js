// Stands in for the user interface when the program is built without it. It
// shows the version the native side reports, and its marker turns green once a
// command answered inline, a task command answered and an event arrived.
(function () {
  var shell = window.__ZUVO__;
  var marker = document.getElementById("marker");
  if (!shell || !marker) return;
  var seen = { version: false, task: false, event: false };
  function update() {
    if (seen.version && seen.task && seen.event) marker.style.background = "#00e676";
  }
  shell.invoke("vpn_get_app_version").then(function (version) {
    document.getElementById("version").textContent = "ZUVO " + version;
    seen.version = version === "0.9.0";
    update();
  }, function () {});
  shell.invoke("vpn_is_daemon_connected").then(function () {
    seen.task = true;
    update();
  }, function () {});
  shell.listen("vpn-daemon-connection", function () {
    seen.event = true;
    update();
  });
})();
