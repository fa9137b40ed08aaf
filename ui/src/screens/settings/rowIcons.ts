// The colour of each row's icon badge: the square holds the colour faintly, the
// icon itself a little stronger.
export type Rgb = readonly [number, number, number];

const OTHER: Rgb = [100, 116, 139];

const ICON_COLOURS: Record<string, Rgb> = {
  "palette-outline": [124, 58, 237],
  web: [37, 99, 235],
  "rocket-launch-outline": [234, 88, 12],
  connection: [13, 148, 136],
  dns: [13, 148, 136],
  "server-network": [59, 130, 246],
  "dock-window": [99, 102, 241],
  "shield-lock-outline": [107, 142, 118],
  lan: [16, 185, 129],
  incognito: [100, 116, 139],
  loading: [100, 116, 139],
  "cloud-sync-outline": [8, 145, 178],
  "cloud-download-outline": [8, 145, 178],
  "package-down": [8, 145, 178],
  "arrow-up-bold-circle-outline": [228, 0, 70],
  lifebuoy: [228, 0, 70],
  "chart-timeline-variant": [202, 138, 4],
  "heart-outline": [236, 72, 153],
  "trash-can-outline": [220, 38, 38],
};

export function rgba([r, g, b]: Rgb, alpha: number): string {
  return `rgba(${r}, ${g}, ${b}, ${alpha})`;
}

export interface BadgeColours {
  background: string;
  icon: string;
}

export function badgeColours(icon: string, rgb: Rgb = ICON_COLOURS[icon] ?? OTHER): BadgeColours {
  return {
    background: rgba(rgb, 0.08),
    icon: rgba(rgb, icon === "shield-lock-outline" ? 0.35 : 0.45),
  };
}
