// The one mounted ToastManager's queue, reachable from stores and screens.
import { ToastQueue, type ToastRequest } from "./ToastQueue";

import { pageConsole } from "@/utils/Logger";

interface ToastHost {
  queue: ToastQueue;
  setIsLandscape(value: boolean): void;
}

let host: ToastHost | null = null;

export const Toast = {
  show(request: ToastRequest): void {
    if (!host) {
      pageConsole.log("Toast instance not initialized. Create the ToastManager first.");
      return;
    }
    host.queue.show(request);
  },
  setIsLandscape(value: boolean): void {
    if (!host) {
      pageConsole.log("Toast instance not initialized. Create the ToastManager first.");
      return;
    }
    host.setIsLandscape(value);
  },
};

/** Called by ToastManager when it mounts; returns the remover for its unmount. */
export function registerToastHost(next: ToastHost): () => void {
  if (host) pageConsole.log("Toast instance already exists. This should not happen.");
  host = next;
  return () => {
    if (host === next) host = null;
  };
}
