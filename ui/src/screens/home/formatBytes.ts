const UNITS = ["B", "KB", "MB", "GB", "TB", "PB"] as const;

/**
 * A byte count in the largest unit of 1024 that keeps it at one or more, e.g. "1.5 KB".
 * Values below one byte stay in bytes and values past the table stay in petabytes;
 * a negative value is shown with its sign.
 */
export function formatBytes(bytes: number, decimals = 1): string {
  if (bytes === 0) return "0 B";
  const size = Math.abs(bytes);
  const power = Math.floor(Math.log(size) / Math.log(1024));
  const index = Math.min(Math.max(power, 0), UNITS.length - 1);
  const sign = bytes < 0 ? "-" : "";
  return `${sign}${(size / 1024 ** index).toFixed(decimals)} ${UNITS[index]}`;
}
