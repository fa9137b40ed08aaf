import { describe, expect, it } from "vitest";

import { OwnCommands, type Command, type Goal } from "./ownCommands";
import type { TunnelState } from "./tunnelState";

type State = "Connected" | "Connecting" | "Disconnecting" | "Disconnected" | "Error";
const TUNNEL: Record<State, TunnelState> = {
  Connected: "connected",
  Connecting: "connecting",
  Disconnecting: "disconnecting",
  Disconnected: "disconnected",
  Error: "error",
};

type Step =
  | readonly ["send", Goal] // sent and answered
  | readonly ["sent", Goal] // sent; its answer comes with "answer"
  | readonly ["answer"]
  | readonly ["poll", State] // asked and answered now
  | readonly ["ask"] // a poll asked now ...
  | readonly ["late", State] // ... and the earliest one asked answered now
  | readonly ["event", State]
  | readonly ["deadline"] // of the last command sent
  | readonly ["link lost"];

/**
 * Plays the steps and writes what each status came to: its own state, the page's state in
 * brackets, "stale", "doubt, ask again" or "doubt". A deadline writes "give up" or nothing.
 */
function play(steps: readonly Step[]): { seen: string[]; commands: OwnCommands } {
  const commands = new OwnCommands();
  const asked: number[] = [];
  const seen: string[] = [];
  let last: Command | null = null;
  const read = (state: State, stamp: number, polled: boolean) => {
    const reading = commands.read(TUNNEL[state], stamp, polled);
    if (reading.kind === "stale") seen.push("stale");
    else if (reading.kind === "doubtful")
      seen.push(reading.askAgain ? "doubt, ask again" : "doubt");
    else seen.push(reading.asRead ? reading.state : `(${reading.state})`);
  };
  for (const step of steps) {
    switch (step[0]) {
      case "send":
        last = commands.send(step[1]);
        commands.answered(last);
        break;
      case "sent":
        last = commands.send(step[1]);
        break;
      case "answer":
        commands.answered(last!);
        break;
      case "poll":
        read(step[1], commands.stamp(), true);
        break;
      case "ask":
        asked.push(commands.stamp());
        break;
      case "late":
        read(step[1], asked.shift()!, true);
        break;
      case "event":
        read(step[1], commands.stamp(), false);
        break;
      case "deadline":
        if (commands.deadline(last!) === "give up") seen.push("give up");
        break;
      case "link lost":
        commands.linkLost();
        break;
    }
  }
  return { seen, commands };
}

describe("OwnCommands: what a status means beside the page's commands", () => {
  it.each<[string, Step[], string[]]>([
    [
      "a connect the service acts on late is on its way until a status shows it",
      [
        ["poll", "Disconnected"],
        ["send", "up"],
        ["poll", "Disconnected"],
        ["poll", "Disconnected"],
        ["poll", "Connecting"],
        ["poll", "Connected"],
      ],
      ["disconnected", "(connecting)", "(connecting)", "connecting", "connected"],
    ],
    [
      "a refused connect shows as an error, which is its effect",
      [
        ["poll", "Disconnected"],
        ["send", "up"],
        ["poll", "Error"],
      ],
      ["disconnected", "error"],
    ],
    [
      "a status asked before the answer cannot show the command",
      [
        ["poll", "Connected"],
        ["sent", "down"],
        ["ask"],
        ["answer"],
        ["late", "Disconnected"],
        ["poll", "Disconnected"],
      ],
      ["connected", "(disconnecting)", "disconnected"],
    ],
    [
      "off during a slow connect: the connect acting first is the tunnel on its way down",
      [
        ["poll", "Disconnected"],
        ["send", "up"],
        ["poll", "Disconnected"],
        ["send", "down"],
        ["poll", "Disconnected"],
        ["poll", "Connected"],
        ["poll", "Connected"],
        ["poll", "Disconnected"],
      ],
      [
        "disconnected",
        "(connecting)",
        "disconnected",
        "(disconnecting)",
        "(disconnecting)",
        "disconnected",
      ],
    ],
    [
      "on, off and on again, acted on in turn: the tunnel goes down on its way up",
      [
        ["poll", "Disconnected"],
        ["send", "up"],
        ["send", "down"],
        ["send", "up"],
        ["poll", "Disconnected"],
        ["poll", "Connected"],
        ["poll", "Disconnected"],
        ["poll", "Connected"],
        ["poll", "Disconnected"],
      ],
      [
        "disconnected",
        "(connecting)",
        "connected",
        "(connecting)",
        "connected",
        "doubt, ask again",
      ],
    ],
    [
      "an outside connect is believed once a poll asked after it agrees",
      [
        ["poll", "Disconnected"],
        ["event", "Connected"],
        ["poll", "Connected"],
      ],
      ["disconnected", "doubt, ask again", "connected"],
    ],
    [
      "one stray event is not, and a second event confirms nothing",
      [
        ["poll", "Connected"],
        ["event", "Disconnected"],
        ["event", "Disconnected"],
        ["poll", "Connected"],
        ["poll", "Connected"],
      ],
      ["connected", "doubt, ask again", "doubt", "connected", "connected"],
    ],
    [
      "a poll asked before the doubt arose confirms nothing",
      [
        ["poll", "Connected"],
        ["ask"],
        ["event", "Disconnected"],
        ["late", "Disconnected"],
        ["poll", "Disconnected"],
      ],
      ["connected", "doubt, ask again", "stale", "disconnected"],
    ],
    [
      "a poll asked before a status that was taken is dropped",
      [
        ["ask"],
        ["poll", "Disconnected"],
        ["late", "Connected"],
        ["ask"],
        ["event", "Disconnected"],
        ["late", "Connected"],
      ],
      ["disconnected", "stale", "disconnected", "stale"],
    ],
    [
      "a lost link forgets the commands: the next status is taken as it reads",
      [["poll", "Connected"], ["send", "down"], ["link lost"], ["event", "Connected"]],
      ["connected", "connected"],
    ],
    [
      "a connect given up reads as an error until the next command",
      [
        ["poll", "Disconnected"],
        ["send", "up"],
        ["poll", "Disconnected"],
        ["deadline"],
        ["poll", "Disconnected"],
        ["poll", "Connected"],
        ["send", "down"],
        ["poll", "Connected"],
        ["poll", "Disconnected"],
      ],
      [
        "disconnected",
        "(connecting)",
        "give up",
        "(error)",
        "(error)",
        "(disconnecting)",
        "disconnected",
      ],
    ],
    [
      "a disconnect past its deadline is still waited for",
      [
        ["poll", "Connected"],
        ["send", "down"],
        ["deadline"],
        ["poll", "Connected"],
        ["poll", "Disconnected"],
      ],
      ["connected", "give up", "(disconnecting)", "disconnected"],
    ],
    [
      "at the deadline of a command that has shown, the ones it took over are forgotten",
      [
        ["poll", "Disconnected"],
        ["send", "up"],
        ["send", "down"],
        ["poll", "Disconnected"],
        ["deadline"],
        ["poll", "Connected"],
      ],
      ["disconnected", "disconnected", "doubt, ask again"],
    ],
  ])("%s", (_name, steps, seen) => {
    expect(play(steps).seen).toEqual(seen);
  });

  it.each<[string, Step[], boolean]>([
    ["a connect sent", [["sent", "up"]], true],
    [
      "a connect that has not shown yet",
      [
        ["send", "up"],
        ["poll", "Disconnected"],
      ],
      true,
    ],
    [
      "its disconnect shown",
      [
        ["poll", "Disconnected"],
        ["send", "up"],
        ["send", "down"],
        ["poll", "Connected"],
        ["poll", "Disconnected"],
      ],
      false,
    ],
    [
      "a disconnect shown while the connect before it may still act",
      [
        ["poll", "Disconnected"],
        ["send", "up"],
        ["send", "down"],
        ["poll", "Disconnected"],
      ],
      true,
    ],
    [
      "a disconnect on its way",
      [
        ["send", "up"],
        ["poll", "Connected"],
        ["send", "down"],
        ["poll", "Connected"],
      ],
      false,
    ],
    [
      "a disconnect lost with the link",
      [["send", "up"], ["poll", "Connected"], ["send", "down"], ["link lost"]],
      true,
    ],
    [
      "an outside disconnect believed",
      [
        ["send", "up"],
        ["poll", "Connected"],
        ["event", "Disconnected"],
        ["poll", "Disconnected"],
      ],
      false,
    ],
  ])("the page has a tunnel to stop after %s: %s", (_name, steps, owned) => {
    expect(play(steps).commands.ownsTunnel).toBe(owned);
  });
});
