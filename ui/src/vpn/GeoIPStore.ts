// The public address and place as the outside world sees them, asked of the
// address-lookup service after every tunnel start and stop.
import { action, makeObservable, observable, observableRef, runInAction } from "mobx";

import { AppSettings } from "@/config/AppSettings";
import { errorText } from "@/shell/bridge";
import { http } from "@/shell/plugins";
import { pageConsole } from "@/utils/Logger";

export interface GeoLocation {
  ip: string;
  country: string;
  city: string;
  isp: string;
}

async function lookUp(): Promise<GeoLocation | null> {
  const answer = await http.fetch({
    url: AppSettings.geoipEndpoint,
    method: "GET",
    headers: { connection: "close" },
  });
  if (answer.status < 200 || answer.status > 299) return null;
  const body = JSON.parse(answer.body) as Partial<GeoLocation> | null;
  if (!body || typeof body !== "object" || !body.ip) return null;
  const { ip, country, city, isp } = body as GeoLocation;
  return { ip, country, city, isp };
}

export class GeoIPStore {
  loading = false;
  location: GeoLocation | null = null;
  generation = 0;

  constructor() {
    makeObservable(this, {
      loading: observable,
      location: observableRef,
      generation: observable,
      reset: action,
    });
  }

  /** Forgets the location; answers of lookups started before are dropped. */
  reset(): void {
    this.loading = false;
    this.location = null;
    this.generation += 1;
  }

  /** A forced lookup also clears the location when it finds none. */
  async update(force = false): Promise<void> {
    const generation = this.generation;
    runInAction(() => (this.loading = true));
    let location: GeoLocation | null = null;
    try {
      location = await lookUp();
    } catch (error) {
      pageConsole.warn(`Failed getting IP location: ${errorText(error)}`);
    }
    runInAction(() => {
      if (this.generation !== generation) return;
      if (location || force) this.location = location;
      this.loading = false;
    });
  }
}
