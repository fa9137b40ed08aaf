/** Presses on the Support title: a hint at the third, developer mode flips at the fifth. */
export const HINT_TAP = 3;
export const FLIP_TAP = 5;

export interface TapOutcome {
  count: number;
  hint: boolean;
  flip: boolean;
}

export function supportTitleTap(count: number): TapOutcome {
  const next = count + 1;
  if (next >= FLIP_TAP) return { count: 0, hint: false, flip: true };
  return { count: next, hint: next === HINT_TAP, flip: false };
}
