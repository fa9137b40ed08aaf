// What the page needs only once its root store runs: the root store with every store,
// the running page around the route stack, and the tab layout with the gesture library.
// Evaluating them is a large part of the page's start, so the root layout has it done
// while the boot waits on the shell rather than before the splash is drawn. Whoever
// needs a module first evaluates it.
function once<T>(load: () => T): () => T {
  let module: T | undefined;
  return () => (module ??= load());
}

/* eslint-disable @typescript-eslint/no-require-imports -- a require runs when called, an import at load */
export const rootStoreModule = once(
  () => require("../stores/RootStore") as typeof import("../stores/RootStore"),
);
export const runningPageModule = once(
  () => require("./RunningPage") as typeof import("./RunningPage"),
);
export const tabsLayoutModule = once(
  () => require("../tabs/TabsLayout") as typeof import("../tabs/TabsLayout"),
);
/* eslint-enable @typescript-eslint/no-require-imports */

const inBootOrder = [rootStoreModule, runningPageModule, tabsLayoutModule];

/**
 * Evaluates the modules one task each, so that the shell's answers to the boot are
 * taken between them; cancelled by the returned function.
 */
export function evaluateDeferredModules(): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const next = (index: number) => {
    if (index >= inBootOrder.length) return;
    timer = setTimeout(() => {
      inBootOrder[index]();
      next(index + 1);
    }, 0);
  };
  next(0);
  return () => clearTimeout(timer);
}
