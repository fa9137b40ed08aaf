// Dates and times that come from outside the page, read only in the form they are sent
// in. `Date.parse` takes almost anything ("0" is the year 2000) and makes dates beyond
// what a Date can hold: a text not of its form is no date at all.

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const DAY = "(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun)";
const DAY_LONG = "(?:Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday)";
const MONTH = `(${MONTHS.join("|")})`;
const TIME = "(\\d{2}):(\\d{2}):(\\d{2})";

// The three forms of an HTTP-date: IMF-fixdate, then the obsolete RFC 850 and asctime forms.
const IMF_FIXDATE = new RegExp(`^${DAY}, (\\d{2}) ${MONTH} (\\d{4}) ${TIME} GMT$`);
const RFC850_DATE = new RegExp(`^${DAY_LONG}, (\\d{2})-${MONTH}-(\\d{2}) ${TIME} GMT$`);
const ASCTIME_DATE = new RegExp(`^${DAY} ${MONTH} ( \\d|\\d{2}) ${TIME} (\\d{4})$`);

// A calendar date, alone or with a time of day and an optional offset (no offset: local
// time, as a Date reads it); the year has four digits.
const DATE_TIME =
  /^(\d{4})-(\d{2})-(\d{2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?([Zz]|[+-]\d{2}:\d{2})?)?$/;

interface Fields {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
  second: number;
  ms: number;
}

const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

function daysIn(year: number, month: number): number {
  const leap = year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0);
  return month === 1 && leap ? 29 : MONTH_DAYS[month];
}

/** Whether the fields name a real day and time; a 60th second is a leap second. */
function valid({ year, month, day, hour, minute, second }: Fields): boolean {
  return (
    month >= 0 &&
    month <= 11 &&
    day >= 1 &&
    day <= daysIn(year, month) &&
    hour <= 23 &&
    minute <= 59 &&
    second <= 60
  );
}

/** Milliseconds since 1970 of the fields in UTC; years below 100 are themselves. */
function utcTime(fields: Fields): number {
  const date = new Date(0);
  date.setUTCFullYear(fields.year, fields.month, fields.day);
  date.setUTCHours(fields.hour, fields.minute, fields.second, fields.ms);
  return date.getTime();
}

function localTime(fields: Fields): number {
  const date = new Date(0);
  date.setFullYear(fields.year, fields.month, fields.day);
  date.setHours(fields.hour, fields.minute, fields.second, fields.ms);
  return date.getTime();
}

function timeOf(fields: Fields): number | null {
  return valid(fields) ? utcTime(fields) : null;
}

/**
 * A two-digit year as a recipient must read it: the latest year with those digits that
 * is not more than 50 years after `now`.
 */
function fullYear(twoDigits: number, now: number): number {
  const latest = new Date(now).getUTCFullYear() + 50;
  return latest - ((((latest - twoDigits) % 100) + 100) % 100);
}

/**
 * Milliseconds since 1970 of an HTTP-date (a Date header), or null for any other text.
 * `now` places the two-digit year of the obsolete RFC 850 form.
 */
export function readHttpDate(text: string, now: number = Date.now()): number | null {
  const value = text.trim();
  const time = (day: string, month: string, year: number, clock: string[]) =>
    timeOf({
      year,
      month: MONTHS.indexOf(month),
      day: Number(day),
      hour: Number(clock[0]),
      minute: Number(clock[1]),
      second: Number(clock[2]),
      ms: 0,
    });
  let match = IMF_FIXDATE.exec(value);
  if (match) return time(match[1], match[2], Number(match[3]), match.slice(4));
  match = RFC850_DATE.exec(value);
  if (match) return time(match[1], match[2], fullYear(Number(match[3]), now), match.slice(4));
  match = ASCTIME_DATE.exec(value);
  if (match) return time(match[2], match[1], Number(match[6]), match.slice(3, 6));
  return null;
}

/**
 * Milliseconds since 1970 of a service's date and time (RFC 3339, or a calendar date
 * alone, taken as midnight UTC), or null for any other text or a day that does not exist.
 */
export function readDateTime(text: string): number | null {
  const match = DATE_TIME.exec(text.trim());
  if (!match) return null;
  const [, year, month, day, hour, minute, second, fraction, offset] = match;
  const fields: Fields = {
    year: Number(year),
    month: Number(month) - 1,
    day: Number(day),
    hour: Number(hour ?? 0),
    minute: Number(minute ?? 0),
    second: Number(second ?? 0),
    ms: fraction ? Math.floor(Number(`0.${fraction}`) * 1000) : 0,
  };
  if (!valid(fields)) return null;
  if (hour === undefined) return utcTime(fields);
  if (offset === undefined) return localTime(fields);
  if (offset === "Z" || offset === "z") return utcTime(fields);
  const sign = offset.startsWith("-") ? -1 : 1;
  const offsetHours = Number(offset.slice(1, 3));
  const offsetMinutes = Number(offset.slice(4, 6));
  if (offsetHours > 23 || offsetMinutes > 59) return null;
  return utcTime(fields) - sign * (offsetHours * 60 + offsetMinutes) * 60_000;
}
