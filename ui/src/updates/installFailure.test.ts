import { describe, expect, it } from "vitest";

import { de_DE, en_US, tr_TR } from "@/i18n";

import { shownInstallFailure } from "./installFailure";

const built =
  "Updates do not replace a program file made by a build: /home/u/zuvo/build/zuvo-client";
const notAProgram =
  "The update is not a program for this machine; /opt/zuvo/zuvo-client stays as it is";

describe("a failed program update", () => {
  it.each([
    ["en_US", en_US, built, en_US.appUpdate.builtProgram],
    ["de_DE", de_DE, built, de_DE.appUpdate.builtProgram],
    ["tr_TR", tr_TR, built, tr_TR.appUpdate.builtProgram],
    ["en_US", en_US, notAProgram, en_US.appUpdate.notAProgram],
    ["de_DE", de_DE, notAProgram, de_DE.appUpdate.notAProgram],
    ["tr_TR", tr_TR, notAProgram, tr_TR.appUpdate.notAProgram],
    // Anything else as the plugin says it, also a text that holds a refusal further on.
    ["de_DE", de_DE, "Download failed: 503", "Download failed: 503"],
    ["de_DE", de_DE, `Update install failed: ${built}`, `Update install failed: ${built}`],
  ])("in %s shows %j as the user's text", (_language, table, error, shown) => {
    const t = (key: string) =>
      key
        .split(".")
        .reduce<unknown>((node, part) => (node as Record<string, unknown>)[part], table) as string;
    expect(shownInstallFailure(error, t)).toBe(shown);
  });
});
