// setTimeout holds a signed 32-bit delay: anything longer fires at once. A
// long timer waits in steps of at most that size until its deadline.
export const MAX_TIMEOUT_MS = 2 ** 31 - 1;

export type CancelTimer = () => void;

/** A clock that only runs forward: the computer's own clock may be set wrong. */
export function monotonicNow(): number {
  return performance.now();
}

/**
 * Calls `fire` once `delayMs` have passed on `now`, however far ahead; the result
 * cancels it.
 */
export function setLongTimeout(
  fire: () => void,
  delayMs: number,
  now: () => number = Date.now,
): CancelTimer {
  const deadline = now() + delayMs;
  let handle: ReturnType<typeof setTimeout> | undefined;
  const arm = (remaining: number) => {
    handle = setTimeout(
      () => {
        const left = deadline - now();
        if (left > 0) arm(left);
        else fire();
      },
      Math.min(Math.max(remaining, 0), MAX_TIMEOUT_MS),
    );
  };
  arm(delayMs);
  return () => clearTimeout(handle);
}
