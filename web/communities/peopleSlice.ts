// The state of the people views: search, friends tab, marks and the removal dialog.
import type { User } from '../core/protocol';
import type { SliceSpec } from '../core/store';

export interface PeopleSlice {
  searchText: string;
  searchResults: User[];
  friendsFilter: 'all' | 'incoming';
  /** The contact just accepted, marked for 2,000 ms. */
  acceptedFlash: string | null;
  /** The contact whose removal waits for confirmation. */
  removeFriendTarget: string | null;
  /** A removal request runs; "Удалить" waits for it. */
  removeBusy: boolean;
  presenceBusy: boolean;
}

declare module '../core/store' {
  interface SubsystemSlices {
    people: PeopleSlice;
  }
}

export const peopleSlice: SliceSpec<'people'> = {
  key: 'people',
  initial: () => ({
    searchText: '', searchResults: [], friendsFilter: 'all', acceptedFlash: null, removeFriendTarget: null,
    removeBusy: false, presenceBusy: false,
  }),
};
