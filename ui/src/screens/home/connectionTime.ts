const two = (value: number) => String(value).padStart(2, "0");

/** Elapsed seconds as MM:SS, or HH:MM:SS from the first hour on. */
export function formatConnectionTime(seconds: number): string {
  const total = Math.max(0, Math.floor(seconds));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const rest = `${two(minutes)}:${two(total % 60)}`;
  return hours > 0 ? `${two(hours)}:${rest}` : rest;
}
