// The tabs of the main group, by route index, and the swipe rules between them.

export interface TabRoute {
  name: "(home)" | "(speedtest)" | "(account)" | "(settings)";
  title?: string;
  icon?: { family: "Octicons" | "Feather"; name: string };
}

export const TAB_ROUTES: readonly TabRoute[] = [
  { name: "(home)", title: "Home", icon: { family: "Octicons", name: "home" } },
  { name: "(speedtest)", title: "Speedtest", icon: { family: "Feather", name: "activity" } },
  { name: "(account)" },
  { name: "(settings)", title: "Settings", icon: { family: "Feather", name: "settings" } },
];

export const SWIPE_ORDER: readonly TabRoute["name"][] = ["(home)", "(speedtest)", "(settings)"];

export const SWIPE_DISTANCE = 50;
export const SWIPE_VELOCITY = 500;

/** The tab a released horizontal pan leads to, or null when it stays. */
export function swipeTarget(
  active: string,
  translationX: number,
  velocityX: number,
): string | null {
  const position = SWIPE_ORDER.indexOf(active as TabRoute["name"]);
  if (position < 0) return null;
  if (Math.abs(translationX) < SWIPE_DISTANCE && Math.abs(velocityX) < SWIPE_VELOCITY) return null;
  if (translationX < 0 || velocityX < -SWIPE_VELOCITY) return SWIPE_ORDER[position + 1] ?? null;
  if (translationX > 0 || velocityX > SWIPE_VELOCITY) return SWIPE_ORDER[position - 1] ?? null;
  return null;
}

export const INDICATOR_SIZE = 48;

/** Left edge of the indicator under visible tab `slot`. */
export function indicatorX(slot: number, tabWidth: number): number {
  return slot * tabWidth + (tabWidth - INDICATOR_SIZE) / 2;
}

/** The visible tab whose slot holds the indicator's centre. */
export function snapSlot(x: number, tabWidth: number, visibleCount: number): number {
  const slot = Math.floor((x + INDICATOR_SIZE / 2) / tabWidth);
  return Math.min(Math.max(slot, 0), visibleCount - 1);
}
