// The shell opens the page by its file name ("/index.html") while the routes start
// at "/": drop the file name before the router reads the address.
const PAGE_FILE = "index.html";

export function routePathOf(pathname: string): string {
  return pathname.endsWith(`/${PAGE_FILE}`) ? pathname.slice(0, -PAGE_FILE.length) : pathname;
}

if (typeof window !== "undefined") {
  const { pathname, search, hash } = window.location;
  const routePath = routePathOf(pathname);
  if (routePath !== pathname) {
    window.history.replaceState(window.history.state, "", `${routePath}${search}${hash}`);
  }
}
