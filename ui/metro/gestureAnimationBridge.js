// The animation library as the gesture library's optional bridge to it sees it in the
// page's script: absent (see scriptCuts.js). The bridge then keeps its plain handlers,
// which the page uses anyway: its gestures run on the JavaScript thread and drive
// React Native's own Animated values.
export {};
