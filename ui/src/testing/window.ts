import { installFakeShell, type FakeShell, type FakeShellOptions } from "./fakeShell";

/** Puts a fake shell on the test's bare window. */
export function withFakeShell(options: FakeShellOptions = {}): FakeShell {
  return installFakeShell(
    (globalThis as unknown as { window: { __ZUVO__?: unknown } }).window,
    options,
  );
}
