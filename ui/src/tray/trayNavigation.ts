/** The route a "tray-navigate" payload opens. */
export function routeForTrayPath(path: string): string {
  if (path === "/speedtest") return "/(tabs)/(speedtest)";
  if (path === "/settings") return "/(tabs)/(settings)";
  return path;
}
