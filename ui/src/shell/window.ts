// The calling window's operations that the page is granted: hiding and dragging.
import { invoke } from "./bridge";

const MAIN = { label: "main" };

export const currentWindow = {
  hide: (): Promise<void> => invoke<void>("plugin:window|hide", MAIN),
  startDragging: (): Promise<void> => invoke<void>("plugin:window|start_dragging", MAIN),
};
