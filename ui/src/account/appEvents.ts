export type AppEvent = "foreground" | "online";

/**
 * Calls `handler` with "foreground" whenever the document becomes visible again and
 * with "online" whenever the window reports the network back. Answers the remover.
 */
export function subscribeAppEvents(handler: (event: AppEvent) => void): () => void {
  const doc: Document | undefined = globalThis.document;
  const win: Window | undefined = globalThis.window;
  const onVisibility = () => {
    if (doc?.visibilityState === "visible") handler("foreground");
  };
  const onOnline = () => handler("online");
  doc?.addEventListener?.("visibilitychange", onVisibility);
  win?.addEventListener?.("online", onOnline);
  return () => {
    doc?.removeEventListener?.("visibilitychange", onVisibility);
    win?.removeEventListener?.("online", onOnline);
  };
}
