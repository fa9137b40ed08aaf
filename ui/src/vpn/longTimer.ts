// setTimeout holds a signed 32-bit delay: anything longer fires at once. A
// long timer waits in steps of at most that size until its deadline.
export const MAX_TIMEOUT_MS = 2 ** 31 - 1;

export type CancelTimer = () => void;

/** Calls `fire` once `delayMs` have passed, however far ahead; the result cancels it. */
export function setLongTimeout(fire: () => void, delayMs: number): CancelTimer {
  const deadline = Date.now() + delayMs;
  let handle: ReturnType<typeof setTimeout> | undefined;
  const arm = (remaining: number) => {
    handle = setTimeout(
      () => {
        const left = deadline - Date.now();
        if (left > 0) arm(left);
        else fire();
      },
      Math.min(Math.max(remaining, 0), MAX_TIMEOUT_MS),
    );
  };
  arm(delayMs);
  return () => clearTimeout(handle);
}
