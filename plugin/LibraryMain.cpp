// load-time entry and exports: written next
