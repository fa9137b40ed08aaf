// The daemon client's own failure texts: the link to the VPN service failed, not the
// service or the request. The service's return starts again what such a failure stopped.
const LINK_FAILURES = [
  "Daemon not connected",
  "Daemon connection lost",
  "Command timed out",
  "Response channel closed",
  "VPN client not initialized",
];

export function isLinkFailure(text: string): boolean {
  return text.startsWith("Command failed: ") || LINK_FAILURES.includes(text);
}
